#pragma once

#include <vector>

#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "core/definition_link.hpp"
#include "core/store/authoring_map.hpp"
#include "core/store/definition_group.hpp"
#include "core/store/definition_record.hpp"
#include "core/store/ordered_map.hpp"

namespace vesk::core {

// The content-addressed definition groups of a finished program, keyed by their
// own ids, in the order the program was assembled. Immutable; lookups read
// plain maps from any thread.
class CoreProgram final : public DefinitionResolver {
public:
    using Groups = InsertionOrderedMap<DefinitionGroupId, CoreDefinitionGroupPtr>;

    CoreProgram() = default;
    // Checks, in order: an absent group: missing-value error without message; two
    // groups with one id: argument error "duplicate definition group <id>".
    explicit CoreProgram(std::vector<CoreDefinitionGroupPtr> groups);

    [[nodiscard]] const Groups& groups() const noexcept { return groups_; }

    // The member `id.memberIndex()` of group `id.group()`; empty when there is no
    // such group or the index is not below its member count. One hash lookup and
    // one list index.
    [[nodiscard]] CoreDefinitionPtr definition(const DefinitionId& id) const;

    // External links come back unchanged; a recursive member must be a member of
    // the owner's group, else "recursive definition reference is outside its
    // group".
    [[nodiscard]] DefinitionId resolve(const DefinitionId& owner, const DefinitionReference& reference) const override;

    // Every definition with its id, group by group in program order.
    [[nodiscard]] std::vector<CoreDefinitionRecord> records() const;

private:
    Groups groups_;
};

// A finished program with its provenance.
class CoreArtifact {
public:
    CoreArtifact(CoreProgram program, CoreAuthoringMap authoringMap)
        : program_(std::move(program)), authoringMap_(std::move(authoringMap)) {}

    [[nodiscard]] const CoreProgram& program() const noexcept { return program_; }
    [[nodiscard]] const CoreAuthoringMap& authoringMap() const noexcept { return authoringMap_; }

private:
    CoreProgram program_;
    CoreAuthoringMap authoringMap_;
};

}  // namespace vesk::core
