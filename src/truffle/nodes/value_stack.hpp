#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "truffle/values/value.hpp"

namespace vesk::truffle {

// The per-thread stack that argument arrays and frame slots live on, so a
// call allocates nothing on the heap. It grows by whole chunks that are kept
// for the thread's life; a chunk never moves, so pointers into it stay valid.
class ValueStack {
public:
    class Allocation;

    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;

    [[nodiscard]] static ValueStack& current() noexcept;

private:
    static constexpr std::size_t chunkSize = std::size_t{1} << 15;

    struct Mark {
        std::size_t chunk;
        RuntimeValues::Value* top;
        RuntimeValues::Value* limit;
    };

    RuntimeValues::Value* push(std::size_t count, Mark& previous);
    RuntimeValues::Value* pushSlow(std::size_t count);

    struct Chunk {
        std::unique_ptr<RuntimeValues::Value[]> values;
        std::size_t size;
    };

    std::vector<Chunk> chunks_;
    std::size_t chunk_ = 0;
    RuntimeValues::Value* top_ = nullptr;
    RuntimeValues::Value* limit_ = nullptr;
};

// `count` empty values on the current thread's stack, released (and their
// references dropped) when the allocation ends. Allocations nest strictly.
class ValueStack::Allocation {
public:
    explicit Allocation(std::size_t count) : Allocation(ValueStack::current(), count) {}
    Allocation(ValueStack& stack, std::size_t count) : stack_(stack), data_(stack.push(count, previous_)), count_(count) {}
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;
    ~Allocation() {
        // Free slots must read as empty again for the next allocation.
        for (std::size_t i = 0; i < count_; ++i) {
            data_[i].~Value();
            new (&data_[i]) RuntimeValues::Value();
        }
        stack_.chunk_ = previous_.chunk;
        stack_.top_ = previous_.top;
        stack_.limit_ = previous_.limit;
    }

    [[nodiscard]] RuntimeValues::Value* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return count_; }

private:
    ValueStack& stack_;
    Mark previous_{};
    RuntimeValues::Value* data_;
    std::size_t count_;
};

inline RuntimeValues::Value* ValueStack::push(std::size_t count, Mark& previous) {
    previous = Mark{chunk_, top_, limit_};
    if (static_cast<std::size_t>(limit_ - top_) >= count && top_ != nullptr) {
        RuntimeValues::Value* data = top_;
        top_ += count;
        return data;
    }
    return pushSlow(count);
}

}  // namespace vesk::truffle
