/*
 * Collects definition groups with their occurrences, then packs them into an artifact and derives
 * a runtime identity from it. group() assembles the definitions first and uses the resulting group
 * id in the occurrences and in the runtime id table, so the three stores stay in step. artifact()
 * and identity() only read those stores and reflect the groups added so far. The order of the
 * group() calls matters, because runtime ids come from a running counter.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/identity/runtime_identity.hpp"
#include "core/store/program.hpp"

// Small programs with provenance for the runtime identity and schema tests:
// groups of definitions, each with its authored occurrences, and a runtime
// identity for every type definition.
namespace vesk::core::testing {

struct Occurrence {
    CoreDefinitionRole role;
    std::string name;
    std::optional<std::string> key;
};

struct Member {
    CoreDefinitionPtr definition;
    std::vector<Occurrence> occurrences;
};

// The repeated byte is the hash itself, not input to a digest: a fill of 0xA1 gives bytes that are
// all A1.
inline ContentHash filledHash(std::uint8_t fill) {
    ContentHash::Bytes bytes{};
    bytes.fill(fill);
    return ContentHash::of(bytes);
}

// The runtime identity the tests give a type: member 0 of a group of `fill` bytes.
inline DefinitionId runtimeId(std::uint8_t fill) { return {DefinitionGroupId(filledHash(fill)), 0}; }

inline CoreTypePtr userType(CoreDefinitionLinkPtr link, CoreNullability nullability = CoreNullability::NON_NULL,
                            std::vector<CoreTypePtr> arguments = {},
                            CoreValueCategory category = CoreValueCategory::IDENTITY) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(std::move(link)), std::move(arguments), category,
                                    nullability);
}

inline CoreTypePtr userType(const DefinitionId& id, CoreNullability nullability = CoreNullability::NON_NULL,
                            std::vector<CoreTypePtr> arguments = {},
                            CoreValueCategory category = CoreValueCategory::IDENTITY) {
    return userType(DefinitionReference::External::make(id), nullability, std::move(arguments), category);
}

class ProgramBuilder {
public:
    // Adds a group; each member's type definition gets the runtime identity
    // runtimeId(nextFill++). Returns the ids of the members.
    std::vector<DefinitionId> group(std::vector<Member> members) {
        std::vector<CoreDefinitionPtr> definitions;
        for (const Member& member : members) {
            definitions.push_back(member.definition);
        }
        const auto group = std::make_shared<const CoreDefinitionGroup>(CoreDefinitionGroup::assemble(definitions));
        groups_.push_back(group);
        std::vector<DefinitionId> ids;
        for (std::size_t i = 0; i < members.size(); ++i) {
            // The position in `members` doubles as the member index, so recursive links inside a
            // group count in the same order as the list passed in.
            const DefinitionId id(group->id(), static_cast<std::int32_t>(i));
            ids.push_back(id);
            // The counter moves only for type definitions. The first type added gets 0xA0 and the
            // second 0xA1, however many callables stand between them.
            if (CoreRuntimeIdentity::isType(*members[i].definition)) {
                runtimeIds_.emplace(id, runtimeId(nextFill_++));
            }
            // Ordinals restart at 0 for each member and tell apart several occurrences of one
            // definition.
            std::int32_t ordinal = 0;
            for (const Occurrence& occurrence : members[i].occurrences) {
                const source::SourceSpan root(file_, 0, 1, 0);
                occurrences_.push_back(std::make_shared<const CoreDefinitionOccurrence>(
                    DefinitionOccurrenceId(id, ordinal++), std::vector<DefinitionId>{id}, occurrence.role,
                    CoreDefinitionOrigin(occurrence.name, root, {{0, root}}, occurrence.key, {}),
                    std::map<std::int32_t, DefinitionOccurrenceId>{}));
            }
        }
        return ids;
    }

    [[nodiscard]] std::shared_ptr<const CoreArtifact> artifact() const {
        return std::make_shared<const CoreArtifact>(CoreProgram(groups_), CoreAuthoringMap(occurrences_, {}));
    }

    // Each call packs a new artifact, so a later group() does not change an identity derived
    // earlier.
    [[nodiscard]] CoreRuntimeIdentity identity() const { return CoreRuntimeIdentity::derive(artifact(), runtimeIds_); }

    [[nodiscard]] const CoreRuntimeIdentity::IdTable& runtimeIds() const noexcept { return runtimeIds_; }

private:
    std::shared_ptr<const source::SourceFile> file_ = std::make_shared<const source::SourceFile>(
        source::DocumentId("file:///ui/shapes.vesk"), "/ui/shapes.vesk", "fun");
    std::vector<CoreDefinitionGroupPtr> groups_;
    std::vector<CoreDefinitionOccurrencePtr> occurrences_;
    CoreRuntimeIdentity::IdTable runtimeIds_;
    std::uint8_t nextFill_ = 0xA0;
};

}  // namespace vesk::core::testing
