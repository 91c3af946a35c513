#pragma once

#include <cstdint>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "core/artifact/program_artifact.hpp"
#include "core/store/program.hpp"

namespace vesk::core {

// The program artifact's bytes (layout in docs/artifact.md). The same artifact
// gives the same bytes. A program the file cannot hold fails with an argument
// error: a pending link, a link to a group outside the program, an intrinsic
// missing from `intrinsics`, a span into a file that is not among `sources`.
[[nodiscard]] std::vector<std::uint8_t> writeProgramArtifact(const CoreProgramArtifact& artifact);

// The intrinsic operations the program's definitions name, ascending, each once.
[[nodiscard]] std::vector<abi::IntrinsicId> usedIntrinsics(const CoreProgram& program);

}  // namespace vesk::core
