#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// Objects whose last reference went away while another destruction was
// running on this thread. Destroying a container releases its elements; the
// ones that die then wait on this intrusive list instead of being destroyed
// inside the container's destructor, so destruction depth stays one whatever
// the nesting. Trivially destructible, so it works during thread exit too.
constinit thread_local const HeapObject* pendingDead = nullptr;
constinit thread_local bool draining = false;

}  // namespace

void HeapObject::destroy(const HeapObject* object) noexcept {
    if (draining) {
        object->nextDead_ = pendingDead;
        pendingDead = object;
        return;
    }
    draining = true;
    delete object;
    while (pendingDead != nullptr) {
        const HeapObject* next = pendingDead;
        pendingDead = next->nextDead_;
        delete next;
    }
    draining = false;
}

std::uint32_t Value::nextNanStamp() noexcept {
    // The identity source of NaN slots, like the address of a fresh box: only
    // distinctness matters. Zero is kept for non-NaN slots.
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t stamp = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp == 0 ? 1 : stamp;
}

}  // namespace vesk::truffle::RuntimeValues
