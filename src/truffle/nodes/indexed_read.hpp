#pragma once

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
// raises.
template <RuntimeValues::ValueKind K>
class ReadIndexed final : public ExpressionNode {
public:
    ReadIndexed(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver, ExpressionPtr index);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    [[gnu::noinline]] RuntimeValues::Value operate(Frame& frame, const RuntimeValues::Value& receiver,
                                                   const RuntimeValues::Value& index) const;

    const IntrinsicOperationPtr operation_;
    const ExpressionPtr receiver_;
    const ExpressionPtr index_;
    const Operand receiverOperand_;
    const Operand indexOperand_;
};

using ReadArrayElement = ReadIndexed<RuntimeValues::ValueKind::Array>;
using ReadListElement = ReadIndexed<RuntimeValues::ValueKind::List>;

}  // namespace vesk::truffle::ExpressionNodes
