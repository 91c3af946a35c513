/*
 * Binds a handle to its target once, and resolves the target when the inline fast path finds none
 * published yet.
 */
#include "truffle/nodes/call_target.hpp"

#include "base/failure.hpp"

namespace vesk::truffle {

void CallTargetHandle::bind(const CallTargetPtr& target) {
    if (target_.load(std::memory_order_acquire) != nullptr) {
        throw base::StateError("runtime call target is already bound: " + name_);
    }
    const CallTarget* bound = base::requirePresent(target, "target").get();
    owner_ = target;
    target_.store(bound, std::memory_order_release);
}

CallTargetPtr CallTargetHandle::shared() const {
    // Runs any pending preparation first; its acquire load also makes the earlier write of
    // `owner_` visible before the lock.
    static_cast<void>(target());
    CallTargetPtr owned = owner_.lock();
    if (owned == nullptr) {
        throw base::StateError("runtime call target is gone: " + name_);
    }
    return owned;
}

const CallTarget& CallTargetHandle::reach() const {
    if (prepare_) {
        // An exception from `prepare_` leaves the flag unset, so a later call runs it again.
        std::call_once(prepared_, prepare_);
    }
    const CallTarget* bound = target_.load(std::memory_order_acquire);
    if (bound == nullptr) {
        throw base::StateError("runtime call target is unbound: " + name_);
    }
    return *bound;
}

}  // namespace vesk::truffle
