#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "core/store/program.hpp"

namespace vesk::core {

// The identities under which the running system knows the types and members
// of the program in its artifact: the runtime identity of each type
// definition (and the way back), the slot of each member occurrence (a content
// hash of its signature or its authored key, stable across builds), the text
// key and the name of each occurrence. Immutable; every operation may run on
// any thread at once.
class CoreRuntimeIdentity {
public:
    using IdTable = std::unordered_map<DefinitionId, DefinitionId>;
    using TextTable = std::unordered_map<DefinitionOccurrenceId, std::string>;

    // The hash domains of slots, each with its terminating NUL (28 and 23
    // bytes): constructors, and every other member.
    static constexpr std::string_view constructorDomain{"vesk:runtime:constructor:v1\0", 28};
    static constexpr std::string_view memberDomain{"vesk:runtime:member:v1\0", 23};

    // The five tables as stored; `sourceIds` is derived as the inverse of
    // `runtimeIds`. Checks, in order: artifact present ("artifact"); every
    // aggregate, interface and enum of the program has a runtime identity and
    // nothing else has one; each runtime identity has member index 0, lies
    // outside every group of the program and is given to one type only; no two
    // occurrences share an authored key. Each violation is an argument error
    // naming the offending id or key.
    CoreRuntimeIdentity(std::shared_ptr<const CoreArtifact> artifact, IdTable runtimeIds, TextTable authoredKeys,
                        TextTable memberNames, IdTable sourceMembers);

    // The tables the build derives from the artifact and the chosen runtime
    // identities of its types: the authored key and name of every occurrence
    // from its origin, and the slot of every member occurrence mapped to its
    // representative. An interface method signature and its default
    // implementation share a slot, which maps to the implementation; any other
    // two members with one slot fail with an argument error.
    [[nodiscard]] static CoreRuntimeIdentity derive(std::shared_ptr<const CoreArtifact> artifact, IdTable runtimeIds);

    // Aggregates, interfaces and enums: the definitions with a runtime
    // identity of their own.
    [[nodiscard]] static bool isType(const CoreDefinition& definition) noexcept;

    [[nodiscard]] const CoreArtifact& artifact() const noexcept { return *artifact_; }
    [[nodiscard]] const IdTable& runtimeIds() const noexcept { return runtimeIds_; }
    [[nodiscard]] const IdTable& sourceIds() const noexcept { return sourceIds_; }
    [[nodiscard]] const TextTable& authoredKeys() const noexcept { return authoredKeys_; }
    [[nodiscard]] const TextTable& memberNames() const noexcept { return memberNames_; }
    [[nodiscard]] const IdTable& sourceMembers() const noexcept { return sourceMembers_; }

    // The runtime identity of a type's source identity; any other identity is
    // its own.
    [[nodiscard]] DefinitionId id(const DefinitionId& definition) const;
    // The source identity of a runtime type identity; any other identity is
    // its own.
    [[nodiscard]] DefinitionId source(const DefinitionId& definition) const;
    // The source callable or signature of a member slot; any other identity is
    // its own.
    [[nodiscard]] DefinitionId sourceMember(const DefinitionId& definition) const;

    // The occurrence's authored key, or "artifact:" and the occurrence's text
    // form when it has none (never equal to an authored key, which begins
    // "authored/").
    [[nodiscard]] std::string key(const DefinitionOccurrenceId& occurrence) const;
    // The occurrence's member name; without one, the missing-value error
    // "runtime member name".
    [[nodiscard]] const std::string& name(const DefinitionOccurrenceId& occurrence) const;

    // The runtime member identity of an occurrence (member index 0): a
    // signature's or a method's runtime signature, or else its key, hashed
    // under the constructor domain for a constructor and the member domain
    // otherwise. Never depends on a body, parameter names or locals.
    // Failures: the representative not in the program, or the occurrence not
    // in the authoring map: not-found error "No value present".
    [[nodiscard]] DefinitionId slot(const DefinitionOccurrenceId& occurrence) const;

    // The runtime form of a definition found in `owner`: a callable's body
    // replaced by an empty block, then every link made absolute against the
    // owner and named by its runtime identity. A recursive member outside the
    // owner's group fails as the program's resolve does; a pending link with
    // the argument error "runtime definition contains a pending reference".
    [[nodiscard]] CoreDefinitionPtr definition(const DefinitionId& owner, const CoreDefinitionPtr& definition) const;

    // The type with every link naming the runtime identity of its target; a
    // link that is not external fails with the argument error "runtime type
    // requires an absolute reference".
    [[nodiscard]] CoreTypePtr absoluteType(const CoreTypePtr& type) const;

private:
    [[nodiscard]] std::vector<std::uint8_t> slotContent(const DefinitionOccurrenceId& occurrence,
                                                        const DefinitionId& representative,
                                                        const CoreDefinitionPtr& definition) const;

    std::shared_ptr<const CoreArtifact> artifact_;
    IdTable runtimeIds_;
    IdTable sourceIds_;
    TextTable authoredKeys_;
    TextTable memberNames_;
    IdTable sourceMembers_;
};

}  // namespace vesk::core
