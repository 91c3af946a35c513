#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/core_enums.hpp"
#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "core/store/definition_record.hpp"

namespace vesk::core {

// The standard library's state-migration declarations in a program, by
// runtime identity: the annotation "StateMigration", whose field "convert"
// holds a converter of type Function<Void(MigrationState)>, and the class
// "MigrationState" through which a converter reads the previous
// representation and stages the new one (both in package "std.runtime" of
// module "std" version 1). Immutable.
class CoreStateMigrationProtocol {
public:
    // Checks nothing.
    CoreStateMigrationProtocol(const DefinitionId& annotationId, CoreValueCategory annotationCategory,
                               const DefinitionId& stateTypeId, CoreValueCategory stateCategory) noexcept
        : annotationId_(annotationId),
          annotationCategory_(annotationCategory),
          stateTypeId_(stateTypeId),
          stateCategory_(stateCategory) {}

    // Scans the definitions (runtime identities with runtime forms) once, in
    // order. Empty when the program has no migration annotation. Argument
    // errors, as the walk meets them: "Ambiguous state migration annotation",
    // "State migration annotation has no converter", "Ambiguous managed
    // migration state"; after the walk: "State migration context is absent",
    // "State migration converter must be Function<Void(MigrationState)>".
    [[nodiscard]] static std::optional<CoreStateMigrationProtocol> resolve(
        const std::vector<CoreDefinitionRecord>& definitions);

    [[nodiscard]] const DefinitionId& annotationId() const noexcept { return annotationId_; }
    [[nodiscard]] CoreValueCategory annotationCategory() const noexcept { return annotationCategory_; }
    [[nodiscard]] const DefinitionId& stateTypeId() const noexcept { return stateTypeId_; }
    [[nodiscard]] CoreValueCategory stateCategory() const noexcept { return stateCategory_; }

    // The non-null types of the annotation and of the state class, each a new
    // object on every call.
    [[nodiscard]] CoreTypePtr annotationType() const;
    [[nodiscard]] CoreTypePtr stateType() const;

    [[nodiscard]] bool operator==(const CoreStateMigrationProtocol& other) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreStateMigrationProtocol[annotationId=..., annotationCategory=...,
    // stateTypeId=..., stateCategory=...]".
    [[nodiscard]] std::string toString() const;

private:
    DefinitionId annotationId_;
    CoreValueCategory annotationCategory_;
    DefinitionId stateTypeId_;
    CoreValueCategory stateCategory_;
};

}  // namespace vesk::core
