/*
 * Resolves the run behind a call, its value factory and its catchable exceptions, all through
 * `state`, so each helper also works for a call without a state.
 */
#include "truffle/intrinsics/run_services.hpp"

#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"

namespace vesk::truffle::RunServices {

execution::ExecutionState& state(const IntrinsicCall& call) {
    if (call.state == nullptr) {
        if (execution::ExecutionState* current = RuntimeValueExecution::current()) {
            return *current;
        }
    }
    // With a null call.state this is reached only when no run is current, and stateOf then fails.
    return stateOf(call);
}

const GuestValueFactory& values(const IntrinsicCall& call) { return factoryOf(state(call)); }

void throwCatchable(const IntrinsicCall& call, const std::exception_ptr& failure) {
    throw values(call).hostException(failure, state(call), call.location);
}

}  // namespace vesk::truffle::RunServices
