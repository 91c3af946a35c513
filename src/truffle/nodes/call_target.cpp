#include "truffle/nodes/call_target.hpp"

#include "base/failure.hpp"

namespace vesk::truffle {

void CallTargetHandle::bind(const CallTargetPtr& target) {
    if (target_ != nullptr) {
        throw base::StateError("runtime call target is already bound: " + name_);
    }
    target_ = base::requirePresent(target, "target").get();
    owner_ = target;
}

CallTargetPtr CallTargetHandle::shared() const {
    static_cast<void>(target());
    CallTargetPtr owned = owner_.lock();
    if (owned == nullptr) {
        throw base::StateError("runtime call target is gone: " + name_);
    }
    return owned;
}

void CallTargetHandle::unbound() const { throw base::StateError("runtime call target is unbound: " + name_); }

}  // namespace vesk::truffle
