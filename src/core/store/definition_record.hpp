#pragma once

#include <cstdint>
#include <string>

#include "core/definition.hpp"
#include "core/definition_id.hpp"

namespace vesk::core {

// A definition together with its identity, as other subsystems keep them in
// their lookup tables.
class CoreDefinitionRecord {
public:
    // An absent definition fails with the missing-value error "definition".
    CoreDefinitionRecord(const DefinitionId& id, CoreDefinitionPtr definition);

    [[nodiscard]] const DefinitionId& id() const noexcept { return id_; }
    [[nodiscard]] const CoreDefinitionPtr& definition() const noexcept { return definition_; }

    [[nodiscard]] bool operator==(const CoreDefinitionRecord& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreDefinitionRecord[id=<id text>, definition=...]".
    [[nodiscard]] std::string toString() const;

private:
    DefinitionId id_;
    CoreDefinitionPtr definition_;
};

}  // namespace vesk::core
