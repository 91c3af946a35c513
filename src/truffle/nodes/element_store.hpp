#pragma once

#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::StatementNodes {

// `sequence[index] = value` on an array or a list (K), as the sequence's
// element store intrinsic (`operation`, which lends its arguments) does it.
// A plain value stored over a plain element at an Integer index inside the
// bounds of a receiver of kind K, outside a state transaction and without
// observers, is stored right here; every other store goes to the operation
// with what was read, so its copies, failures ("index 3 is outside
// collection size 3"), location and observation reports stay the
// intrinsic's. Each operand has its own read (DirectIntegerOperand,
// ElementIntegerOperand, ComputedOperand, as the numeric forms read theirs),
// so the common path dispatches on no mode.
template <RuntimeValues::ValueKind K, typename Receiver, typename Index, typename Stored>
class StoreElement final : public StatementNode {
public:
    StoreElement(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver, ExpressionPtr index,
                 ExpressionPtr value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    // The store through the operation, with the values the operands read
    // (each scratch value holds what its operand evaluated); out of line, so
    // the common path saves no registers for it.
    [[gnu::noinline]] void operate(Frame& frame, const RuntimeValues::Value& receiver, const RuntimeValues::Value& index,
                                   RuntimeValues::Value& indexScratch, const RuntimeValues::Value& value,
                                   RuntimeValues::Value& valueScratch) const;

    const IntrinsicOperationPtr operation_;
    const IntrinsicOperation::Function function_;
    const ExpressionPtr receiver_;
    const ExpressionPtr index_;
    const ExpressionPtr value_;
    const Receiver receiverOperand_;
    const Index indexOperand_;
    const Stored valueOperand_;
};

// The store node of an array's or a list's element (`operation` is its
// ARRAY_INDEX_WRITE or LIST_INDEX_WRITE): StoreElement with the reads its
// operands allow, or IntrinsicWrite for an operation that keeps its arguments.
template <RuntimeValues::ValueKind K>
[[nodiscard]] StatementPtr storeElement(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                                        ExpressionPtr index, ExpressionPtr value);

}  // namespace vesk::truffle::StatementNodes
