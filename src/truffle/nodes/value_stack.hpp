#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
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

    // The calling thread's stack, made on first use.
    [[nodiscard]] static ValueStack& current() noexcept {
        ValueStack* stack = currentStack;
        return stack != nullptr ? *stack : makeCurrent();
    }

private:
    static constexpr std::size_t chunkSize = std::size_t{1} << 15;

    struct Chunk {
        std::unique_ptr<RuntimeValues::Value[]> values;
        std::size_t size;
    };

    [[nodiscard]] static ValueStack& makeCurrent() noexcept;
    // Moves to the next chunk that holds `count` values and takes them there.
    RuntimeValues::Value* pushSlow(std::size_t count);

    static constinit thread_local ValueStack* currentStack;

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
    Allocation(ValueStack& stack, std::size_t count)
        : stack_(stack), chunk_(stack.chunk_), top_(stack.top_), limit_(stack.limit_), count_(count) {
        if (static_cast<std::size_t>(limit_ - top_) >= count && top_ != nullptr) {
            data_ = top_;
            stack.top_ = top_ + count;
        } else {
            data_ = stack.pushSlow(count);
        }
    }
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;
    ~Allocation() {
        // Free slots must read as empty again for the next allocation.
        for (std::size_t i = 0; i < count_; ++i) {
            data_[i].~Value();
            new (&data_[i]) RuntimeValues::Value();
        }
        stack_.chunk_ = chunk_;
        stack_.top_ = top_;
        stack_.limit_ = limit_;
    }

    [[nodiscard]] RuntimeValues::Value* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return count_; }

private:
    ValueStack& stack_;
    const std::size_t chunk_;
    RuntimeValues::Value* const top_;
    RuntimeValues::Value* const limit_;
    const std::size_t count_;
    RuntimeValues::Value* data_;
};

// The values of one argument array: up to `Inline` of them live in the
// caller's own activation, more on the thread's value stack. Either way they
// start empty and are released with the owner.
template <std::size_t Inline>
class ActivationValues {
public:
    explicit ActivationValues(std::size_t count) : count_(count) {
        if (count > Inline) [[unlikely]] {
            data_ = stacked_.emplace(count).data();
        }
    }
    ActivationValues(const ActivationValues&) = delete;
    ActivationValues& operator=(const ActivationValues&) = delete;

    [[nodiscard]] RuntimeValues::Value* data() noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return count_; }

private:
    std::size_t count_;
    RuntimeValues::Value inline_[Inline];
    RuntimeValues::Value* data_ = inline_;
    std::optional<ValueStack::Allocation> stacked_;
};

// Argument arrays of up to two values stay off the value stack (more inline
// room costs more than it saves: it is cleared on every call; frames measured
// no better inline than on the stack).
using ArgumentValues = ActivationValues<2>;

}  // namespace vesk::truffle
