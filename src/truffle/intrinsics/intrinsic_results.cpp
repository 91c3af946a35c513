/*
 * Gives intrinsics what the run holds beyond their operands. The helpers start from the call: its
 * state leads to the value factory, and the factory to new byte values and guest exceptions.
 */
#include "truffle/intrinsics/intrinsic_results.hpp"

#include <string>

#include "execution/execution_state.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle::IntrinsicResults {

const execution::ExecutionContext& context(const IntrinsicCall& call) {
    if (call.context == nullptr) {
        internalFailure("execution context is unavailable");
    }
    return *call.context;
}

execution::ExecutionState& state(const IntrinsicCall& call) { return stateOf(call); }

const GuestValueFactory& factory(const IntrinsicCall& call) { return factoryOf(stateOf(call)); }

RuntimeValues::Value bytes(const IntrinsicCall& call, std::vector<std::uint8_t> content) {
    // The key is static, so it is built on the first call and reused; the lookup is repeated on
    // each call because the factory belongs to the run.
    static const GuestValueFactory::Key bytesValue{"std", 1, "std.io", "BytesValue"};
    const auto& plan = factory(call).requireAggregate(bytesValue);
    return RuntimeValues::bytesValue(RuntimeValues::RuntimeType::of(plan.type), std::move(content));
}

void throwHostException(const IntrinsicCall& call, const std::exception_ptr& failure) {
    // The factory only makes the exception; the throw happens here, with the call's location
    // attached.
    throw factory(call).hostException(failure, state(call), call.location);
}

}  // namespace vesk::truffle::IntrinsicResults
