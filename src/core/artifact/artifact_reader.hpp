#pragma once

#include <cstdint>
#include <span>

#include "core/artifact/program_artifact.hpp"

namespace vesk::core {

// Reads a program artifact written by writeProgramArtifact and checks all of
// it: the magic, the format and identity versions, every length and count,
// every group's digest against its re-encoded content, every link, span,
// occurrence and intrinsic named, the nesting depth of records, and the
// invariants of the store and its runtime identity. Anything wrong fails with
// one CoreArtifactError naming the problem and its byte offset; no input reads
// outside `bytes`.
[[nodiscard]] CoreProgramArtifact readProgramArtifact(std::span<const std::uint8_t> bytes);

}  // namespace vesk::core
