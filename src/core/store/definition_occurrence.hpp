#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/definition_id.hpp"
#include "core/store/definition_origin.hpp"
#include "core/store/definition_role.hpp"

namespace vesk::core {

// One authored declaration of the program. Declarations with identical content
// are one definition; their occurrences differ in the ordinal of their id.
class CoreDefinitionOccurrence {
public:
    // `representedDefinitions` is a set: kept in ascending DefinitionId order,
    // each id once.
    CoreDefinitionOccurrence(const DefinitionOccurrenceId& id, std::vector<DefinitionId> representedDefinitions,
                             CoreDefinitionRole role, CoreDefinitionOrigin origin,
                             std::map<std::int32_t, DefinitionOccurrenceId> references);

    [[nodiscard]] const DefinitionOccurrenceId& id() const noexcept { return id_; }
    [[nodiscard]] const std::vector<DefinitionId>& representedDefinitions() const noexcept {
        return representedDefinitions_;
    }
    [[nodiscard]] CoreDefinitionRole role() const noexcept { return role_; }
    [[nodiscard]] const CoreDefinitionOrigin& origin() const noexcept { return origin_; }
    // For IR nodes of this occurrence that refer to another authored
    // occurrence, by node index.
    [[nodiscard]] const std::map<std::int32_t, DefinitionOccurrenceId>& references() const noexcept {
        return references_;
    }

    [[nodiscard]] bool operator==(const CoreDefinitionOccurrence& other) const;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    DefinitionOccurrenceId id_;
    std::vector<DefinitionId> representedDefinitions_;
    CoreDefinitionRole role_;
    CoreDefinitionOrigin origin_;
    std::map<std::int32_t, DefinitionOccurrenceId> references_;
};

using CoreDefinitionOccurrencePtr = std::shared_ptr<const CoreDefinitionOccurrence>;

}  // namespace vesk::core
