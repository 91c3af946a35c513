#pragma once

#include <cstddef>
#include <cstdint>

#include "truffle/nodes/integer_nodes.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/objects/field_key.hpp"

namespace vesk::truffle::StatementNodes {

// `o.f = o.f op e` for an object local `o`, Integer (Double) arithmetic and
// an `e` that runs no guest code and writes nothing (a local, a literal, or
// arithmetic over those): one layout check and one cell lookup serve both
// the read and the write. The direct case (a cell that needs nothing else,
// holding a number of the kind, and that knows the kind as its own type,
// with no host mirror) reads, computes and stores in place; every other case
// runs the assignment it stands for, with its separate read and write, so
// failures, observation, host mirrors and migration are theirs. Nothing runs
// between the read and the write but `e` and the operator, so sharing the
// cell cannot be told from looking it up twice (a failure of `e`, an Integer
// division by zero, leaves the field as the assignment would).
template <typename Numbers, ExpressionNodes::BinaryOperator Op, typename Right>
class UpdateNumericField final : public StatementNode {
public:
    using Operation = ExpressionNodes::NumericBinary<Numbers, Op>;

    // `assignment` writes `operation` (which it owns) to `field` of the
    // object local `receiver`; `right` is the operation's right operand.
    UpdateNumericField(NodePosition position, FrameBinding receiver, NodePtr<WriteField> assignment,
                       const Operation& operation, const ExpressionNode& right);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const FrameBinding receiver_;
    const NodePtr<WriteField> assignment_;
    const Operation& operation_;  // within assignment_
    const Right right_;
};

// The assignment of `left op right` (Integer or Double arithmetic, by
// `numbers`) to `field` of `receiver`: UpdateNumericField when `receiver` is
// an object local, `left` reads `field` of that local and `right` is plain
// (`rightIsPlain`: it runs no guest code and writes nothing), else WriteField
// of the operator's numeric form.
enum class FieldNumbers : std::uint8_t { Integer, Double };
[[nodiscard]] StatementPtr makeNumericFieldWrite(FieldNumbers numbers, ExpressionNodes::BinaryOperator op,
                                                 NodePosition statement, ExpressionPtr receiver,
                                                 NodePosition operation, ExpressionPtr left, ExpressionPtr right,
                                                 bool rightIsPlain, RuntimeValues::FieldKey field,
                                                 std::size_t fieldIndex);

}  // namespace vesk::truffle::StatementNodes
