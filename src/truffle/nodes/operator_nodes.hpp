#pragma once

#include <cstdint>

#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"

// The operator nodes: the two-operand family (arithmetic, ordering,
// equality, logic, null coalescing, string concatenation) and the one-operand
// family (logical not, non-null assertion). One template serves each family;
// the kinds are its instances.
namespace vesk::truffle::ExpressionNodes {

enum class BinaryOperator : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or,
    Coalesce,
    StringConcat,
};

enum class UnaryOperator : std::uint8_t { Not, NonNull };

[[nodiscard]] std::string_view name(BinaryOperator op) noexcept;
[[nodiscard]] std::string_view name(UnaryOperator op) noexcept;

// Evaluates `left`, then `right` (And, Or and Coalesce only when the left
// does not decide).
template <BinaryOperator Op>
class Binary final : public ExpressionNode {
public:
    Binary(NodePosition position, ExpressionPtr left, ExpressionPtr right);

    [[nodiscard]] const ExpressionNode& left() const noexcept { return *left_; }
    [[nodiscard]] const ExpressionNode& right() const noexcept { return *right_; }
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;
    [[nodiscard]] bool executeCondition(Frame& frame) const override;

private:
    const ExpressionPtr left_;
    const ExpressionPtr right_;
    const Operand leftOperand_;
    const Operand rightOperand_;
};

template <UnaryOperator Op>
class Unary final : public ExpressionNode {
public:
    Unary(NodePosition position, ExpressionPtr operand);

    [[nodiscard]] const ExpressionNode& operand() const noexcept { return *operand_; }
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;
    [[nodiscard]] bool executeCondition(Frame& frame) const override;

private:
    const ExpressionPtr operand_;
    const Operand operandAccess_;
};

using Add = Binary<BinaryOperator::Add>;
using Subtract = Binary<BinaryOperator::Subtract>;
using Multiply = Binary<BinaryOperator::Multiply>;
using Divide = Binary<BinaryOperator::Divide>;
using Remainder = Binary<BinaryOperator::Remainder>;
using Less = Binary<BinaryOperator::Less>;
using LessEqual = Binary<BinaryOperator::LessEqual>;
using Greater = Binary<BinaryOperator::Greater>;
using GreaterEqual = Binary<BinaryOperator::GreaterEqual>;
using Equal = Binary<BinaryOperator::Equal>;
using NotEqual = Binary<BinaryOperator::NotEqual>;
using And = Binary<BinaryOperator::And>;
using Or = Binary<BinaryOperator::Or>;
using Coalesce = Binary<BinaryOperator::Coalesce>;
using StringConcat = Binary<BinaryOperator::StringConcat>;
using Not = Unary<UnaryOperator::Not>;
using NonNull = Unary<UnaryOperator::NonNull>;

// Makes the node of `op`, for builders that hold the operator as data.
[[nodiscard]] ExpressionPtr makeBinary(BinaryOperator op, NodePosition position, ExpressionPtr left,
                                       ExpressionPtr right);
[[nodiscard]] ExpressionPtr makeUnary(UnaryOperator op, NodePosition position, ExpressionPtr operand);

[[noreturn]] void booleanExpected();

// The boolean an operand must be; an internal failure for anything else.
[[nodiscard]] inline bool requireBoolean(const RuntimeValues::Value& value) {
    if (value.kind() != RuntimeValues::ValueKind::Boolean) {
        booleanExpected();
    }
    return value.asBoolean();
}

}  // namespace vesk::truffle::ExpressionNodes
