#pragma once

#include "truffle/nodes/direct_operand.hpp"
#include "truffle/nodes/element_read.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::ExpressionNodes {

// `sequence[index]` on an array or a list (K): the element itself, not
// copied, as the sequence's index read intrinsic gives it. A receiver of
// kind K with an Integer index inside its bounds is read right here, without
// an intrinsic frame; anything else (another kind, a negative or too large
// index) goes to `operation`, which raises the failure the intrinsic always
// raises. `Read` is Operand, or DirectIntegerOperand when the receiver and
// the index are both locals or literals (read with no mode to dispatch on;
// a local's binding is checked only on the way to the operation).
template <RuntimeValues::ValueKind K, typename Read = Operand>
class ReadIndexed final : public ExpressionNode {
public:
    ReadIndexed(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver, ExpressionPtr index);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

    [[nodiscard]] const ExpressionNode& receiver() const noexcept { return *receiver_; }
    [[nodiscard]] const ExpressionNode& index() const noexcept { return *index_; }

private:
    // The values the operands read, to the operation.
    [[gnu::noinline]] RuntimeValues::Value operate(Frame& frame, const RuntimeValues::Value& receiverRead,
                                                   const RuntimeValues::Value& indexRead) const;
    [[nodiscard]] RuntimeValues::Value call(Frame& frame, const RuntimeValues::Value& receiver,
                                            const RuntimeValues::Value& index) const;

    const IntrinsicOperationPtr operation_;
    const ExpressionPtr receiver_;
    const ExpressionPtr index_;
    const Read receiverOperand_;
    const Read indexOperand_;
};

// The read node of an array's or a list's element, in the form its operands allow.
template <RuntimeValues::ValueKind K>
[[nodiscard]] ExpressionPtr readIndexed(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                                        ExpressionPtr index);

}  // namespace vesk::truffle::ExpressionNodes
