#pragma once

#include <memory>
#include <optional>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "core/definition_link.hpp"
#include "core/schema/state_migration_protocol.hpp"
#include "execution/program_parts.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}  // namespace vesk::execution

namespace vesk::truffle {

// What state migration asks of a program's annotation runtime beyond its type
// relations: the migration protocol of its program, the annotations applied
// to a type, and the program's enum declarations. An annotation runtime offers
// them by implementing this interface next to `execution::AnnotationRuntime`
// (found by dynamic_cast, as StateSchemaServices); one that does not has no
// converters, and its enum values cannot be migrated.
class StateMigrationServices {
public:
    // The program's StateMigration and MigrationState declarations, or
    // nothing when it has none.
    [[nodiscard]] virtual std::optional<core::CoreStateMigrationProtocol> migrationProtocol() const = 0;
    // The value of the annotation of `annotationType` applied to `target`, or
    // the guest null when there is none.
    [[nodiscard]] virtual RuntimeValues::Value annotation(const core::CoreTypePtr& annotationType,
                                                          const core::CoreTypePtr& target,
                                                          execution::ExecutionState& state) const = 0;
    // The enum declaration of `definition` in the program, or null when the
    // program lacks it or it is not an enum.
    [[nodiscard]] virtual std::shared_ptr<const core::CoreDefinition::Enum> enumDeclaration(
        const core::DefinitionId& definition) const = 0;
    // Resolves the links of the program's declarations.
    [[nodiscard]] virtual const core::DefinitionResolver& resolver() const = 0;

    virtual ~StateMigrationServices() = default;
};

// The services of `annotations`, or null.
[[nodiscard]] inline const StateMigrationServices* migrationServices(
    const execution::AnnotationRuntime* annotations) noexcept {
    return dynamic_cast<const StateMigrationServices*>(annotations);
}

// What an enum value records of the run that built it (its annotation
// execution) leads back to the annotation runtime of that program revision:
// the per-run annotation state offers it by implementing this interface.
class AnnotationExecutionSource {
public:
    [[nodiscard]] virtual std::shared_ptr<const execution::AnnotationRuntime> annotationRuntime() const = 0;

    virtual ~AnnotationExecutionSource() = default;
};

}  // namespace vesk::truffle
