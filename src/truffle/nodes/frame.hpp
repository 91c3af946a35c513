#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "base/named_constants.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {

class ConstructionArguments;
class Node;

// The argument array of one call. Position 0 is the run's state; positions 1
// and up are `values`. A constructor's array is exactly (state, receiver,
// construction arguments): `values` holds the receiver and `construction`
// stands at position 2.
struct CallArguments {
    execution::ExecutionState* state = nullptr;
    std::span<const RuntimeValues::Value> values;
    const ConstructionArguments* construction = nullptr;
    // The calling node in the caller's frame (null for a call from the host):
    // where the caller's frame of a failure's guest stack stands. Not an
    // argument position.
    const Node* site = nullptr;

    // The number of positions, state included.
    [[nodiscard]] std::size_t length() const noexcept { return 1 + values.size() + (construction != nullptr ? 1 : 0); }
};

// The kind a frame slot is read and written as, fixed per binding when the
// program is prepared. Each primitive kind stands for exactly one value kind.
#define VESK_TRUFFLE_SLOT_KINDS(X) X(Object) X(Long) X(Int) X(Double) X(Float) X(Boolean)
enum class SlotKind : std::uint8_t { VESK_TRUFFLE_SLOT_KINDS(VESK_CONSTANT) };

[[nodiscard]] std::string_view name(SlotKind kind) noexcept;

// The activation record of one call: the argument array the call target
// received, a fixed number of slots on the thread's value stack, and the
// pending result that a Return or Yield completion carries.
class Frame {
public:
    Frame(const CallArguments& arguments, RuntimeValues::Value* slots, std::size_t slotCount) noexcept
        : arguments_(arguments), slots_(slots), slotCount_(slotCount) {}
    // The frame refers to the argument array, which must outlive it.
    Frame(CallArguments&&, RuntimeValues::Value*, std::size_t) = delete;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    [[nodiscard]] const CallArguments& arguments() const noexcept { return arguments_; }
    // The run's state at position 0 (ExecutionContextAccess.state); an
    // illegal-state failure "execution state argument is absent" without one.
    [[nodiscard]] execution::ExecutionState& state() const {
        if (arguments_.state == nullptr) {
            stateAbsent();
        }
        return *arguments_.state;
    }
    [[nodiscard]] RuntimeValues::Value& slot(std::int32_t index) const noexcept { return slots_[index]; }
    [[nodiscard]] std::size_t slotCount() const noexcept { return slotCount_; }
    [[nodiscard]] RuntimeValues::Value& pending() noexcept { return pending_; }
    // Makes `make()` the pending result, constructed in place.
    template <typename Make>
    void setPending(Make&& make) {
        pending_ = RuntimeValues::Value();
        new (&pending_) RuntimeValues::Value(make());
    }

    [[noreturn]] static void stateAbsent();

private:
    const CallArguments& arguments_;  // outlives the frame: the call target's parameter
    RuntimeValues::Value* slots_;
    std::size_t slotCount_;
    RuntimeValues::Value pending_;
};

// One local's place in the frame: a slot index and the kind it is read and
// written as. Every node that reads or writes the local holds the same one.
class FrameBinding {
public:
    // A negative slot is refused ("frame slot must not be negative").
    FrameBinding(std::int32_t slot, SlotKind kind);

    [[nodiscard]] std::int32_t slot() const noexcept { return slot_; }
    [[nodiscard]] SlotKind kind() const noexcept { return kind_; }

    // The slot's value; for a primitive kind the slot must hold that kind
    // (an internal failure otherwise: the prepared program never does this).
    // Inline: out of line, every reader of a local paid a call for two tests.
    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& read(const Frame& frame) const {
        const RuntimeValues::Value& value = frame.slot(slot_);
        if (kind_ != SlotKind::Object && value.kind() != valueKind_) {
            kindMismatch(value);
        }
        return value;
    }
    // The slot's value as it leaves the frame. A Double or Float slot holds
    // the bare number, so each read of a NaN is a NaN of its own, equal to
    // nothing (not even another read of the same local); an Object slot's
    // value, a boxed NaN included, is the value stored.
    [[nodiscard]] RuntimeValues::Value readBoxed(const Frame& frame) const {
        const RuntimeValues::Value& value = read(frame);
        switch (kind_) {
            case SlotKind::Double:
                return RuntimeValues::Value::ofDouble(value.asDouble());
            case SlotKind::Float:
                return RuntimeValues::Value::ofFloat(value.asFloat());
            case SlotKind::Object:
            case SlotKind::Long:
            case SlotKind::Int:
            case SlotKind::Boolean:
                break;
        }
        return value;
    }
    // Whether `readBoxed` may give another value than `read`.
    [[nodiscard]] bool boxesFreshly() const noexcept { return kind_ == SlotKind::Double || kind_ == SlotKind::Float; }
    // Stores `value`; for a primitive kind it must be of that kind.
    void write(const Frame& frame, const RuntimeValues::Value& value) const {
        if (kind_ != SlotKind::Object) {
            if (value.kind() != valueKind_) {
                kindMismatch(value);
            }
            // A primitive slot only ever holds its own plain kind or nothing.
            frame.slot(slot_).assignPlain(value);
            return;
        }
        RuntimeValues::Value& slot = frame.slot(slot_);
        if (&slot == &value) {
            return;
        }
        // The old value stays alive until the new one is in place (the new
        // one may live inside it); the new one is built in the slot itself.
        const RuntimeValues::Value previous(std::move(slot));
        new (&slot) RuntimeValues::Value(value);
    }
    // The same, taking `value` over.
    void write(const Frame& frame, RuntimeValues::Value&& value) const {
        RuntimeValues::Value& slot = frame.slot(slot_);
        if (kind_ != SlotKind::Object || &slot == &value) {
            write(frame, std::as_const(value));
            return;
        }
        const RuntimeValues::Value previous(std::move(slot));
        new (&slot) RuntimeValues::Value(std::move(value));
    }
    // The slot's value for the local's last read: an Object slot gives its
    // value up and is left empty, any other is read as `readBoxed` reads it.
    [[nodiscard]] RuntimeValues::Value take(const Frame& frame) const {
        if (kind_ != SlotKind::Object) {
            return readBoxed(frame);
        }
        return std::move(frame.slot(slot_));
    }
    // Stores a copy of `value` (value semantics: the local is its new home).
    void writeCopy(const Frame& frame, const RuntimeValues::Value& value) const {
        if (value.isHeap()) {
            write(frame, RuntimeValues::copyHeap(value));
        } else {
            write(frame, value);
        }
    }
    // The same for a value its holder hands over (see copyValue).
    void writeCopy(const Frame& frame, RuntimeValues::Value&& value) const {
        write(frame, copyValue(std::move(value)));
    }
    // Stores `value` into a slot that holds no value yet (a fresh frame's),
    // constructing it in place.
    void initialize(const Frame& frame, const RuntimeValues::Value& value) const {
        if (kind_ != SlotKind::Object) {
            if (value.kind() != valueKind_) {
                kindMismatch(value);
            }
            // A plain value over an empty slot: the two words, no reference count.
            frame.slot(slot_).assignPlain(value);
            return;
        }
        new (&frame.slot(slot_)) RuntimeValues::Value(value);
    }
    // The kind check of `initialize` for a value already made in the slot
    // (a direct call builds its argument there).
    void requireKind(const RuntimeValues::Value& value) const {
        if (kind_ != SlotKind::Object && value.kind() != valueKind_) {
            kindMismatch(value);
        }
    }
    // Makes the slot empty again (no value).
    void clear(const Frame& frame) const noexcept { frame.slot(slot_) = RuntimeValues::Value(); }

    [[nodiscard]] bool operator==(const FrameBinding& other) const noexcept {
        return slot_ == other.slot_ && kind_ == other.kind_;
    }
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "FrameBinding[slot=3, kind=Int]".
    [[nodiscard]] std::string toString() const;

private:
    [[noreturn]] void kindMismatch(const RuntimeValues::Value& value) const;

    std::int32_t slot_;
    SlotKind kind_;
    RuntimeValues::ValueKind valueKind_;
};

}  // namespace vesk::truffle
