#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/lower/lowered_program.hpp"
#include "core/artifact/program_artifact.hpp"
#include "core/definition_id.hpp"

// Turns the lowered definitions into a finished program: definition groups
// with content ids, provenance, runtime identities and annotation metadata.
namespace vesk::compiler::assemble {

struct AssembledProgram {
    core::CoreProgramArtifact artifact;
    // The occurrence each lowered definition became, by provisional id.
    std::unordered_map<core::DefinitionId, core::DefinitionOccurrenceId> occurrences;
};

// Definitions that link to each other in a cycle form one group (strongly
// connected components of the provisional links); members are ordered by
// authored key, then definition name, then lowering order, so the result does
// not depend on the order of the input files. Groups are hashed in dependency
// order, links inside a group become recursive-member links and links to other
// groups external links of their content ids; groups of identical content are
// one group with an occurrence per authored definition. Each type's runtime
// identity is typeRuntimeId of its authored key; the retained-state schema is
// derived as a check. A program that cannot be assembled (a link to a
// provisional id nothing defines, a type without authored key, a definition a
// constructor refuses after rewriting) fails with an argument error naming it.
[[nodiscard]] AssembledProgram assembleProgram(const lower::LoweredProgram& program);

// assembleProgram, then the artifact's bytes.
[[nodiscard]] std::vector<std::uint8_t> buildArtifact(const lower::LoweredProgram& program);

// The domain of type runtime identities, with its terminating NUL.
inline constexpr std::string_view typeDomain{"vesk:runtime:type:v1\0", 21};

// Member 0 of the content hash, under typeDomain and the current identity
// version, of the canonical string item of the type's authored key: stable
// across builds for as long as the declaration keeps its key.
[[nodiscard]] core::DefinitionId typeRuntimeId(std::string_view authoredKey);

}  // namespace vesk::compiler::assemble
