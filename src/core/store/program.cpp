/*
 * Looks up definitions in an insertion-ordered map of groups, where a definition's address is its
 * group's id plus its position in that group's member list. Single lookups, reference resolution
 * and the flat record listing all rest on that pairing, so reordering a group's members changes
 * which definition an id names.
 */
#include "core/store/program.hpp"

#include "base/failure.hpp"

namespace vesk::core {

CoreProgram::CoreProgram(std::vector<CoreDefinitionGroupPtr> groups)
    : groups_(Groups::byOwnId(std::move(groups), "duplicate definition group")) {}

CoreDefinitionPtr CoreProgram::definition(const DefinitionId& id) const {
    const CoreDefinitionGroupPtr* group = groups_.find(id.group());
    if (group == nullptr) {
        return nullptr;
    }
    const auto& members = (*group)->definitions();
    // A negative index would wrap to a huge unsigned value here, so the single upper-bound test
    // below turns it away too.
    const auto index = static_cast<std::size_t>(id.memberIndex());
    return index < members.size() ? members[index] : nullptr;
}

DefinitionId CoreProgram::resolve(const DefinitionId& owner, const DefinitionReference& reference) const {
    return reference.resolve(owner, [this](const DefinitionId& id) { return definition(id) != nullptr; });
}

std::vector<CoreDefinitionRecord> CoreProgram::records() const {
    std::vector<CoreDefinitionRecord> records;
    for (const auto& [id, group] : groups_) {
        const auto& members = group->definitions();
        for (std::size_t i = 0; i < members.size(); ++i) {
            records.emplace_back(DefinitionId(id, static_cast<std::int32_t>(i)), members[i]);
        }
    }
    return records;
}

}  // namespace vesk::core
