#include "truffle/nodes/value_stack.hpp"

#include <algorithm>

namespace vesk::truffle {

constinit thread_local ValueStack* ValueStack::currentStack = nullptr;

ValueStack& ValueStack::makeCurrent() noexcept {
    // Owned by the thread and freed when it ends; the fast path reads only
    // the plain pointer.
    thread_local ValueStack stack;
    currentStack = &stack;
    return stack;
}

// The current chunk is full (or there is none yet): continue in the next
// chunk that can hold `count` values, making one when needed. A request
// larger than a chunk gets a chunk of its own size.
RuntimeValues::Value* ValueStack::pushSlow(std::size_t count) {
    std::size_t next = top_ == nullptr ? 0 : chunk_ + 1;
    while (next < chunks_.size() && chunks_[next].size < count) {
        ++next;
    }
    if (next == chunks_.size()) {
        const std::size_t size = std::max(chunkSize, count);
        chunks_.push_back(Chunk{std::make_unique<RuntimeValues::Value[]>(size), size});
    }
    chunk_ = next;
    top_ = chunks_[next].values.get() + count;
    limit_ = chunks_[next].values.get() + chunks_[next].size;
    return chunks_[next].values.get();
}

}  // namespace vesk::truffle
