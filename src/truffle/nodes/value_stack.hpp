#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "truffle/nodes/stack_guard.hpp"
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

    // The state error "guest call stack is exhausted" when less than the
    // guard's margin of the thread's C++ stack is left below the caller:
    // every activation checks it, so runaway recursion fails cleanly. The
    // limit lives here so a frame's set-up reads one thread-local pointer.
    void checkDepth() const {
        const char probe = 0;
        if (reinterpret_cast<std::uintptr_t>(&probe) < depthLimit_) [[unlikely]] {
            StackGuard::exhausted();
        }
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
    std::uintptr_t depthLimit_ = StackGuard::limit();
};

// `count` empty values on the current thread's stack, released (and their
// references dropped) when the allocation ends. Allocations nest strictly.
class ValueStack::Allocation {
public:
    explicit Allocation(std::size_t count) : Allocation(ValueStack::current(), count) {}
    Allocation(ValueStack& stack, std::size_t count) : stack_(stack), count_(count) {
        RuntimeValues::Value* const top = stack.top_;
        if (count <= static_cast<std::size_t>(stack.limit_ - top)) [[likely]] {
            data_ = top;
            stack.top_ = top + count;
        } else {
            moved_ = true;
            movedFrom_ = Position{stack.chunk_, top, stack.limit_};
            data_ = stack.pushSlow(count);
        }
    }
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;
    // Inline: out of line, a call's frame paid a call and its register saves.
    [[gnu::always_inline]] ~Allocation() {
        // Free slots must read as empty again for the next allocation. The
        // bounds are locals, so a release does not make the loop reload them.
        RuntimeValues::Value* const end = data_ + count_;
        for (RuntimeValues::Value* value = data_; value != end; ++value) {
            if (value->isHeap()) [[unlikely]] {
                value->~Value();
            }
            new (value) RuntimeValues::Value();
        }
        if (moved_) [[unlikely]] {
            stack_.chunk_ = movedFrom_.chunk;
            stack_.top_ = movedFrom_.top;
            stack_.limit_ = movedFrom_.limit;
        } else {
            // Allocations nest, so the chunk is the one this one was taken from.
            stack_.top_ = data_;
        }
    }

    [[nodiscard]] RuntimeValues::Value* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return count_; }

private:
    // Where the stack stood when this allocation had to continue in another
    // chunk (or take the first one); written only then, so the common path
    // stores one flag.
    struct Position {
        std::size_t chunk;
        RuntimeValues::Value* top;
        RuntimeValues::Value* limit;
    };

    ValueStack& stack_;
    const std::size_t count_;
    RuntimeValues::Value* data_;
    bool moved_ = false;
    Position movedFrom_;
};

// The values of one argument array: up to `Inline` of them live in the
// caller's own activation, more on the thread's value stack. Either way they
// start empty and are released with the owner.
template <std::size_t Inline>
class ActivationValues {
public:
    explicit ActivationValues(std::size_t count) : count_(count) {
        if (count > Inline) [[unlikely]] {
            stack(count);
        }
    }
    ActivationValues(const ActivationValues&) = delete;
    ActivationValues& operator=(const ActivationValues&) = delete;
    // Inline as well: with the allocation's release inside it, GCC would
    // otherwise call it out of line from every call that builds an array.
    [[gnu::always_inline]] ~ActivationValues() = default;

    [[nodiscard]] RuntimeValues::Value* data() noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return count_; }

private:
    [[gnu::noinline]] void stack(std::size_t count) { data_ = stacked_.emplace(count).data(); }

    std::size_t count_;
    RuntimeValues::Value inline_[Inline];
    RuntimeValues::Value* data_ = inline_;
    std::optional<ValueStack::Allocation> stacked_;
};

// Argument arrays of up to two values stay off the value stack (more inline
// room costs more than it saves: it is cleared on every call; frames measured
// no better inline than on the stack).
using ArgumentValues = ActivationValues<2>;

// A value shown at a place of an argument array without a reference of its
// own: the receiver of a dispatched call, which its caller holds for the whole
// call (the callee takes its own reference when it binds it), so the array
// needs neither a retain nor a release. The place must be empty; it is empty
// again, without a release, when the lent value ends, which must be before
// the array ends.
class LentValue {
public:
    LentValue(RuntimeValues::Value& place, const RuntimeValues::Value& value) noexcept : place_(place) {
        place.assignPlain(value);  // the two words, no retain
    }
    LentValue(const LentValue&) = delete;
    LentValue& operator=(const LentValue&) = delete;
    ~LentValue() { new (&place_) RuntimeValues::Value(); }  // forgotten, not released

private:
    RuntimeValues::Value& place_;
};

}  // namespace vesk::truffle
