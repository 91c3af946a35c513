#include "truffle/intrinsics/observed_mutation.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/value_observations.hpp"

namespace vesk::truffle {

using RuntimeValues::ValueKind;
using RuntimeValues::ValueObservations;

const RuntimeValues::ContainerValue& mutatedContainer(const RuntimeValues::Value& receiver) {
    const ValueKind kind = receiver.kind();
    if (kind < ValueKind::Array || kind > ValueKind::Builder) [[unlikely]] {
        internalFailure("mutated receiver is not a container");
    }
    return static_cast<const RuntimeValues::ContainerValue&>(*receiver.heap());
}

RuntimeValues::Value runObserved(const RuntimeValues::ContainerValue& container, const IntrinsicCall& call,
                                 IntrinsicOperation::Function operation) {
    // The listeners run guest code, which may end what the caller lent (a receiver or an argument read in
    // place from a local): the change runs on references of its own.
    const RuntimeValues::Value receiver = call.receiver;
    const std::vector<RuntimeValues::Value> arguments(call.arguments.begin(), call.arguments.end());
    const IntrinsicCall owned{receiver,      arguments,         call.type,  call.context,
                              call.location, call.annotations, call.state, call.caller};
    std::vector<ValueObservations::Completion> completions = ValueObservations::begin(container);
    RuntimeValues::Value result;
    try {
        result = operation(owned);
    } catch (...) {
        // The change is completed with the failure as primary: what the
        // completions raise ends up suppressed in it.
        RuntimeValues::afterStateCommit(
            [completions = std::move(completions), primary = std::current_exception()] {
                ValueObservations::complete(completions, primary);
            });
        throw;
    }
    RuntimeValues::afterStateCommit(
        [completions = std::move(completions)] { ValueObservations::complete(completions, nullptr); });
    return result;
}

}  // namespace vesk::truffle
