#pragma once

#include "truffle/nodes/intrinsics.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/value.hpp"

// The wrapper of every intrinsic that changes a container in place: the
// container's listeners learn of the change before it is made and, once it
// has committed, after. A container nobody listens to costs one test.
namespace vesk::truffle {

// The receiver as a container; anything else is an internal failure.
[[nodiscard]] const RuntimeValues::ContainerValue& mutatedContainer(const RuntimeValues::Value& receiver);

// Runs the operation between beginning and completing a change of `container`.
[[nodiscard]] RuntimeValues::Value runObserved(const RuntimeValues::ContainerValue& container, const IntrinsicCall& call,
                                               IntrinsicOperation::Function operation);

template <IntrinsicOperation::Function Operation>
[[nodiscard]] RuntimeValues::Value observedMutation(const IntrinsicCall& call) {
    const RuntimeValues::ContainerValue& container = mutatedContainer(call.receiver);
    if (container.observations() == nullptr) [[likely]] {
        return Operation(call);
    }
    return runObserved(container, call, Operation);
}

}  // namespace vesk::truffle
