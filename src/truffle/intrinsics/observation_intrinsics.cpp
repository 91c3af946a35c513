#include "truffle/intrinsics/observation_intrinsics.hpp"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_services.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/host_function.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/objects/field_handle.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using RuntimeValues::Value;

const RuntimeValues::ClosureValue& functionOf(const Value& value) {
    const RuntimeValues::ClosureValue* function = asClosure(value);
    if (function == nullptr) {
        internalFailure("function operand is unavailable");
    }
    return *function;
}

// Calls a guest function of one Integer (a field's index in its view).
void callWithIndex(execution::ExecutionState& state, const Value& function, std::int32_t index) {
    const Value argument = Value::ofInteger(index);
    static_cast<void>(RuntimeInvocation::invoke(state, functionOf(function), {&argument, 1}));
}

// Registers the subscription with the run's resource scope, which closes it
// at the end of the run, and returns the function that closes it sooner.
Value releaseFunction(execution::ExecutionState& state,
                      std::shared_ptr<RuntimeValues::FieldObservations::Subscription> subscription) {
    std::shared_ptr<execution::ManagedResource> handle;
    try {
        handle = state.resources().registerResource("field observation", subscription);
    } catch (...) {
        subscription->close();
        throw;
    }
    return hostFunction("field observation", voidActionType(), [handle = std::move(handle)](auto) {
        handle->close();
        return Value();
    });
}

// `__observeFields(target, read, changed)`: every read and change of every
// field of the target until the returned function is called (or the run
// ends: the run's resource scope closes the subscription).
Value observeFields(const IntrinsicCall& call) {
    execution::ExecutionState& state = RunServices::state(call);
    RuntimeValues::ObjectValue* object = RuntimeValues::asObject(IntrinsicOperands::argument(call, 0));
    if (object == nullptr) {
        RunServices::throwCatchable(
            call, std::make_exception_ptr(base::ArgumentError("field observation requires a Vesk object")));
    }
    const RuntimeValues::AggregateInfoPtr& view = object->info(state);
    object->ensureLayout(view);
    const Value read = IntrinsicOperands::argument(call, 1);
    const Value changed = IntrinsicOperands::argument(call, 2);
    static_cast<void>(functionOf(read));
    static_cast<void>(functionOf(changed));
    std::shared_ptr<RuntimeValues::FieldObservations::Subscription> subscription =
        object->observationsForWrite().subscribe(
            std::nullopt, view, [&state, read](std::int32_t field) { callWithIndex(state, read, field); },
            [&state, changed](const RuntimeValues::FieldObservations::Change& change) {
                callWithIndex(state, changed, change.field);
            });
    return releaseFunction(state, std::move(subscription));
}

// `__observeField(field, changed)`: every change of one field of one object,
// given to `changed` as (previous, current), until the returned function is
// called. Reads of the field are not reported.
Value observeField(const IntrinsicCall& call) {
    execution::ExecutionState& state = RunServices::state(call);
    const Value& handleValue = IntrinsicOperands::argument(call, 0);
    const auto* handle = handleValue.kind() == RuntimeValues::ValueKind::Opaque
                             ? dynamic_cast<const RuntimeValues::FieldHandle*>(
                                   handleValue.as<RuntimeValues::OpaqueValue>().value().get())
                             : nullptr;
    if (handle == nullptr) {
        internalFailure("field handle operand is unavailable");
    }
    RuntimeValues::ObjectValue& object = handle->object();
    const RuntimeValues::AggregateInfoPtr& view = object.info(state);
    object.ensureLayout(view);
    const Value changed = IntrinsicOperands::argument(call, 1);
    static_cast<void>(functionOf(changed));
    std::shared_ptr<RuntimeValues::FieldObservations::Subscription> subscription =
        object.observationsForWrite().subscribe(
            handle->field().key(), view, [](std::int32_t) {},
            [&state, changed](const RuntimeValues::FieldObservations::Change& change) {
                const std::array<Value, 2> values{change.previous, change.current};
                static_cast<void>(RuntimeInvocation::invoke(state, functionOf(changed), values));
            });
    return releaseFunction(state, std::move(subscription));
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::OBSERVE_FIELDS, &observeFields},
    IntrinsicBinding{IntrinsicId::OBSERVE_FIELD, &observeField},
};

}  // namespace

void registerObservationIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
