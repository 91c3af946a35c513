#pragma once

#include "truffle/state/migration_context.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {

// Finds and runs a type's state converter, and carries retained enum values
// over to the running schema. No state of its own.
namespace MigrationPolicy {

// Ties one guest migration state to one converter invocation: the host object
// of the opaque `MigrationState` value the converter receives. Closed when
// the invocation ends; a kept guest value then refuses every operation.
class Handle final : public RuntimeValues::HostObject {
public:
    explicit Handle(MigrationContext& context) noexcept : context_(&context) {}

    // The active context; "Migration state is no longer active" once closed.
    [[nodiscard]] MigrationContext& context() const;
    void close() noexcept { context_ = nullptr; }

private:
    MigrationContext* context_;
};

// Runs the converter the candidate type declares through its StateMigration
// annotation on `context`: true when one ran and returned, false when the
// candidate type (or its program) has none. The converter's failure passes
// through; the handle is closed first. Does not close the context.
bool migrate(MigrationContext& context, execution::ExecutionState& state);

// The enum value to retain for `value`: itself when the running schema built
// it (or for the guest null and no value), else a value carried over by the
// compatible path or staged by the converter.
[[nodiscard]] RuntimeValues::Value migrateValue(const RuntimeValues::Value& value, execution::ExecutionState& state);

}  // namespace MigrationPolicy

}  // namespace vesk::truffle
