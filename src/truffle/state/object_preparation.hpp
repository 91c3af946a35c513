#pragma once

#include <memory>

#include "core/core_type.hpp"
#include "truffle/state/object_migration_context.hpp"
#include "truffle/state/runtime_state_transaction.hpp"

namespace vesk::truffle::RuntimeValues {
class AggregateInfo;
class FieldPlan;
class ObjectValue;
}  // namespace vesk::truffle::RuntimeValues

// Brings one guest object to a layout inside a state transaction: a
// migration context when the object's schema differs (the type's converter
// runs when the change needs one and the transaction has an execution), then
// the layout's absent fields from their configured values or initializers.
// Everything it writes is journaled in the transaction, so a failure leaves
// the stored state unchanged once the caller closes it.
namespace vesk::truffle::ObjectPreparation {

using AggregateInfoPtr = std::shared_ptr<const RuntimeValues::AggregateInfo>;

// prepare for the object's current type.
void prepare(RuntimeStateTransaction& transaction, RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info);
void prepare(RuntimeStateTransaction& transaction, RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info,
             const core::CoreTypePtr& type);
// The context staged in `transaction` for the object's state when it was made
// for `info` itself, else a new one, staged and listed.
RuntimeObjectState::MigrationContext& migrate(RuntimeStateTransaction& transaction,
                                              RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info,
                                              const core::CoreTypePtr& type);
// Gives an absent field its configured value, else runs its initializer.
void prepareField(RuntimeStateTransaction& transaction, RuntimeValues::ObjectValue& object,
                  const RuntimeValues::FieldPlan& plan);

// The lazy layout check's driver: inside a transaction, prepare in it; else a
// transaction of its own for the running execution, prepared, committed and
// closed (rolled back when preparing or committing fails).
void ensure(RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info);

}  // namespace vesk::truffle::ObjectPreparation
