#pragma once

#include <cstdint>
#include <optional>

#include "truffle/nodes/direct_operand.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::ExpressionNodes {

// The element `receiver[index]` when `receiver` is a sequence of `kind`,
// `index` an Integer inside its bounds, and no state transaction is open
// (inside one the sequence may have a copy of its own); else null.
[[nodiscard, gnu::always_inline]] inline const RuntimeValues::Value* elementOf(RuntimeValues::ValueKind kind,
                                                                               const RuntimeValues::Value& receiver,
                                                                               const RuntimeValues::Value& index) {
    if (receiver.kind() == kind && index.kind() == RuntimeValues::ValueKind::Integer &&
        RuntimeStateTransaction::current() == nullptr) [[likely]] {
        const RuntimeValues::ValueArray& elements = receiver.as<RuntimeValues::ListBackedValue>().list().elements();
        // Unsigned: a negative index is outside too.
        if (const auto position = static_cast<std::uint32_t>(index.asInteger()); position < elements.size()) {
            return &elements[position];
        }
    }
    return nullptr;
}

// The common path of an array's or a list's element read whose receiver and
// index are locals or literals (ReadIndexed in its direct form): the element
// itself when the receiver is of the sequence's kind, the index an Integer
// inside its bounds, and no state transaction is open (elementOf). Null for
// everything else, which the read node serves with its failures.
class DirectElementRead {
public:
    DirectElementRead(RuntimeValues::ValueKind kind, const ExpressionNode& receiver, const ExpressionNode& index)
        : kind_(kind), receiver_(receiver, true), index_(index, true) {}

    // The direct form of ReadIndexed, else nullopt.
    [[nodiscard]] static std::optional<DirectElementRead> of(const ExpressionNode& node);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value* element(Frame& frame) const {
        RuntimeValues::Value unused;
        const RuntimeValues::Value& receiver = receiver_.evaluate(frame, unused);
        const RuntimeValues::Value& index = index_.evaluate(frame, unused);
        return elementOf(kind_, receiver, index);
    }

private:
    RuntimeValues::ValueKind kind_;
    DirectIntegerOperand receiver_;
    DirectIntegerOperand index_;
};

}  // namespace vesk::truffle::ExpressionNodes
