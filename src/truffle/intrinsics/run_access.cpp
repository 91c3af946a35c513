/*
 * Gives intrinsics the run's execution state and value factory; the two required lookups end in an
 * internal failure, while programFactory answers null.
 */
#include "truffle/intrinsics/run_access.hpp"

#include "execution/execution_state.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"

namespace vesk::truffle {

execution::ExecutionState& stateOf(const IntrinsicCall& call) {
    if (call.state == nullptr) {
        internalFailure("execution state is unavailable");
    }
    return *call.state;
}

const GuestValueFactory* programFactory(const execution::ExecutionState& state) {
    // The pointer form of dynamic_cast yields null for another factory type instead of throwing,
    // so callers can choose a fallback.
    return dynamic_cast<const GuestValueFactory*>(&state.values());
}

const GuestValueFactory& factoryOf(const execution::ExecutionState& state) {
    const GuestValueFactory* factory = programFactory(state);
    if (factory == nullptr) {
        internalFailure("guest value factory is unavailable");
    }
    return *factory;
}

}  // namespace vesk::truffle
