#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <span>
#include <vector>

#include "execution/execution_state.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::StatementNodes {

// The argument array of one indexed store (an index and a value at most). A
// value its operand reads in place is shown at its place without a reference
// of its own (as LentValue does) and forgotten, not released, when the array
// ends; the operation's caller holds it for the whole call.
class StoreArguments {
public:
    static constexpr std::size_t maxArguments = 2;

    // Delegating: once the target constructor has run, a read that throws still ends the array through the
    // destructor, which forgets what was lent. Inline, as the body of IntrinsicWrite: out of line it cost a
    // map store a call and its register saves.
    [[gnu::always_inline]] StoreArguments(const std::vector<Operand>& operands, Frame& frame)
        : StoreArguments(operands.size()) {
        for (std::size_t i = 0; i < operands.size(); ++i) {
            RuntimeValues::Value& place = values_.data()[i];
            const RuntimeValues::Value& value = operands[i].evaluate(frame, place);
            if (&value != &place) {
                place.assignPlain(value);
                lent_[i] = true;
            }
        }
    }
    // The arguments already read: each a value its operand read in place
    // (lent) or the scratch value it was evaluated into (handed over).
    struct Read {
        const RuntimeValues::Value& value;
        RuntimeValues::Value& scratch;
    };
    explicit StoreArguments(std::initializer_list<Read> reads) : StoreArguments(reads.size()) {
        std::size_t i = 0;
        for (const Read& read : reads) {
            RuntimeValues::Value& place = values_.data()[i];
            if (&read.value == &read.scratch) {
                place = std::move(read.scratch);
            } else {
                place.assignPlain(read.value);
                lent_[i] = true;
            }
            ++i;
        }
    }
    StoreArguments(const StoreArguments&) = delete;
    StoreArguments& operator=(const StoreArguments&) = delete;
    [[gnu::always_inline]] ~StoreArguments() {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (lent_[i]) {
                new (&values_.data()[i]) RuntimeValues::Value();
            }
        }
    }

    [[nodiscard]] std::span<const RuntimeValues::Value> values() noexcept { return {values_.data(), values_.size()}; }

private:
    explicit StoreArguments(std::size_t count) : values_(count) {}

    ArgumentValues values_;
    std::array<bool, maxArguments> lent_{};
};

// Runs an indexed store's operation (`function`, its plain function, or null)
// on the receiver and the arguments read; `location` is where its failures
// arise. Out of line, as a call of its own: inlined into IntrinsicWrite it
// made a map store's common path longer.
[[gnu::noinline]] inline void runStore(const IntrinsicOperation& operation, IntrinsicOperation::Function function, const Node& location,
                     Frame& frame, const RuntimeValues::Value& receiver, StoreArguments& arguments) {
    const IntrinsicCall call{receiver, arguments.values(), nullptr, &frame.state().context(), &location, nullptr,
                             nullptr};
    static_cast<void>(function != nullptr ? function(call) : operation.execute(call));
}

}  // namespace vesk::truffle::StatementNodes
