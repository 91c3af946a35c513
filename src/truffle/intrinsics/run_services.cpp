#include "truffle/intrinsics/run_services.hpp"

#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"

namespace vesk::truffle::RunServices {

execution::ExecutionState& state(const IntrinsicCall& call) {
    execution::ExecutionState* state = call.state != nullptr ? call.state : RuntimeValueExecution::current();
    if (state == nullptr) {
        internalFailure("execution state is unavailable");
    }
    return *state;
}

const GuestValueFactory& values(const IntrinsicCall& call) {
    const auto* factory = dynamic_cast<const GuestValueFactory*>(&state(call).values());
    if (factory == nullptr) {
        internalFailure("the run has no program value factory");
    }
    return *factory;
}

void throwCatchable(const IntrinsicCall& call, const std::exception_ptr& failure) {
    throw values(call).hostException(failure, state(call), call.location);
}

}  // namespace vesk::truffle::RunServices
