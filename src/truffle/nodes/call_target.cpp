#include "truffle/nodes/call_target.hpp"

#include "base/failure.hpp"

namespace vesk::truffle {

void CallTargetHandle::bind(CallTargetPtr target) {
    if (target_ != nullptr) {
        throw base::StateError("runtime call target is already bound: " + name_);
    }
    target_ = base::requirePresent(std::move(target), "target");
}

void CallTargetHandle::unbound() const { throw base::StateError("runtime call target is unbound: " + name_); }

}  // namespace vesk::truffle
