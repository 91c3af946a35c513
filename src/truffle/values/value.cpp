#include "truffle/values/value.hpp"

#include <vector>

namespace vesk::truffle::RuntimeValues {

namespace {

// Objects whose last reference went away while another destruction was
// running on this thread. Destroying a container releases its elements; the
// ones that die then wait here instead of being destroyed inside the
// container's destructor, so destruction depth stays one whatever the nesting.
struct DestructionQueue {
    std::vector<const HeapObject*> pending;
    bool draining = false;
};

thread_local DestructionQueue destructionQueue;

}  // namespace

void HeapObject::destroy(const HeapObject* object) noexcept {
    DestructionQueue& queue = destructionQueue;
    if (queue.draining) {
        queue.pending.push_back(object);
        return;
    }
    queue.draining = true;
    delete object;
    while (!queue.pending.empty()) {
        const HeapObject* next = queue.pending.back();
        queue.pending.pop_back();
        delete next;
    }
    queue.draining = false;
}

std::uint32_t Value::nextNanStamp() noexcept {
    // The identity source of NaN slots, like the address of a fresh box: only
    // distinctness matters. Zero is kept for non-NaN slots.
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t stamp = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp == 0 ? 1 : stamp;
}

}  // namespace vesk::truffle::RuntimeValues
