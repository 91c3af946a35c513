#pragma once

#include <cstdint>
#include <string_view>

#include "base/named_constants.hpp"
#include "truffle/nodes/arithmetic.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"

// The operator nodes: the two-operand family (arithmetic, ordering,
// equality, logic, null coalescing, string concatenation) and the one-operand
// family (logical not, non-null assertion). One template serves each family;
// the kinds are its instances.
namespace vesk::truffle::ExpressionNodes {

// Each operator: the kind's name and the operator's printed name.
#define VESK_TRUFFLE_BINARY_OPERATORS(X)                                                                        \
    X(Add, "ADD") X(Subtract, "SUBTRACT") X(Multiply, "MULTIPLY") X(Divide, "DIVIDE") X(Remainder, "REMAINDER") \
        X(Less, "LESS") X(LessEqual, "LESS_EQUAL") X(Greater, "GREATER") X(GreaterEqual, "GREATER_EQUAL")       \
            X(Equal, "EQUAL") X(NotEqual, "NOT_EQUAL") X(And, "AND") X(Or, "OR") X(Coalesce, "COALESCE")        \
                X(StringConcat, "STRING_CONCAT")
#define VESK_TRUFFLE_UNARY_OPERATORS(X) X(Not, "NOT") X(NonNull, "NON_NULL")

enum class BinaryOperator : std::uint8_t { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TEXT_CONSTANT) };
enum class UnaryOperator : std::uint8_t { VESK_TRUFFLE_UNARY_OPERATORS(VESK_TEXT_CONSTANT) };

// The printed names ("ADD").
[[nodiscard]] std::string_view name(BinaryOperator op) noexcept;
[[nodiscard]] std::string_view name(UnaryOperator op) noexcept;

[[nodiscard]] constexpr bool isArithmetic(BinaryOperator op) noexcept { return op <= BinaryOperator::Remainder; }
[[nodiscard]] constexpr bool isComparison(BinaryOperator op) noexcept {
    return op >= BinaryOperator::Less && op <= BinaryOperator::GreaterEqual;
}
// The numeric table's operator of an arithmetic or comparison operator.
[[nodiscard]] constexpr ArithmeticOperator arithmeticOf(BinaryOperator op) noexcept {
    return static_cast<ArithmeticOperator>(static_cast<int>(op) - static_cast<int>(BinaryOperator::Add));
}
[[nodiscard]] constexpr ComparisonOperator comparisonOf(BinaryOperator op) noexcept {
    return static_cast<ComparisonOperator>(static_cast<int>(op) - static_cast<int>(BinaryOperator::Less));
}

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

#define VESK_TRUFFLE_BINARY_KIND(kind, printed) using kind = Binary<BinaryOperator::kind>;
#define VESK_TRUFFLE_UNARY_KIND(kind, printed) using kind = Unary<UnaryOperator::kind>;
VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_BINARY_KIND)
VESK_TRUFFLE_UNARY_OPERATORS(VESK_TRUFFLE_UNARY_KIND)
#undef VESK_TRUFFLE_BINARY_KIND
#undef VESK_TRUFFLE_UNARY_KIND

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
