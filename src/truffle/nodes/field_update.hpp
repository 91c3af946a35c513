#pragma once

#include <cstddef>

#include "truffle/nodes/integer_nodes.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/objects/field_key.hpp"

namespace vesk::truffle::StatementNodes {

// `o.f = o.f op e` for an object local `o`, Integer arithmetic and a local
// or literal `e`: one layout check and one cell lookup serve both the read
// and the write. The direct case (a cell that needs nothing else, holding an
// Integer, and that knows Integer as its own type, with no host mirror)
// reads, computes and stores in place; every other case runs the assignment
// it stands for, with its separate read and write, so failures,
// observation, host mirrors and migration are theirs. Nothing runs between
// the read and the write but the operator, so sharing the cell cannot be
// told from looking it up twice.
template <ExpressionNodes::BinaryOperator Op>
class UpdateIntegerField final : public StatementNode {
public:
    using Operation = ExpressionNodes::IntegerBinary<Op>;

    // `assignment` writes `operation` (which it owns) to `field` of the
    // object local `receiver`; `right` is the operation's right operand, a
    // direct one.
    UpdateIntegerField(NodePosition position, FrameBinding receiver, NodePtr<WriteField> assignment,
                       const Operation& operation, const ExpressionNode& right);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const FrameBinding receiver_;
    const NodePtr<WriteField> assignment_;
    const Operation& operation_;  // within assignment_
    const ExpressionNodes::DirectIntegerOperand right_;
};

// The assignment of `left op right` (Integer arithmetic) to `field` of
// `receiver`: UpdateIntegerField when `receiver` is an object local, `left`
// reads `field` of that local and `right` is direct, else WriteField of the
// Integer operator.
[[nodiscard]] StatementPtr makeIntegerFieldWrite(ExpressionNodes::BinaryOperator op, NodePosition statement,
                                                 ExpressionPtr receiver, NodePosition operation, ExpressionPtr left,
                                                 ExpressionPtr right, RuntimeValues::FieldKey field,
                                                 std::size_t fieldIndex);

}  // namespace vesk::truffle::StatementNodes
