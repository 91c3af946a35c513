/*
 * Evaluates operator expressions. Each operator is an instance of one of two templates, and `if
 * constexpr` keeps just the branch its instance needs. Boolean operators do their work in
 * executeCondition and execute wraps the result, while the other binary operators work in execute
 * and executeCondition unwraps it, so the two methods never call each other in a circle. Operands
 * are read by reference through an Operand and a scratch Value, which has to live as long as the
 * reference is used. The free functions apply the same arithmetic and comparison templates to
 * plain values, without a node.
 */
#include "truffle/nodes/operator_nodes.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "base/failure.hpp"
#include "truffle/nodes/arithmetic.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;

namespace detail {

// Both paths end in an internal failure. Operands of different kinds are reported with both kind
// numbers; equal kinds reach the second message.
void operandMismatch(const Value& left, const Value& right) {
    const auto kindNumber = [](const Value& value) { return std::to_string(static_cast<int>(value.kind())); };
    if (left.kind() != right.kind()) {
        internalFailure("numeric operands of different kinds (" + kindNumber(left) + ", " + kindNumber(right) + ")");
    }
    internalFailure("unsupported numeric value");
}

// Raised as a guest exception, not as an internal failure like the other errors here, because a
// zero divisor is an outcome of the running program.
void divisionByZero(const Node* location) {
    throw VeskGuestException(execution::RuntimeErrorCode::DIVISION_BY_ZERO, "division by zero", location);
}

}  // namespace detail


std::string_view name(BinaryOperator op) noexcept {
    // The array comes from the same list as the enum, so an enumerator's value is its index: Less
    // is 5 and picks the sixth text, "LESS". There is no range check, so `op` must be a declared
    // operator.
    constexpr std::array texts{VESK_TRUFFLE_BINARY_OPERATORS(VESK_CONSTANT_TEXT)};
    return texts[static_cast<std::size_t>(op)];
}

std::string_view name(UnaryOperator op) noexcept {
    constexpr std::array texts{VESK_TRUFFLE_UNARY_OPERATORS(VESK_CONSTANT_TEXT)};
    return texts[static_cast<std::size_t>(op)];
}

// Must not return: requireBoolean reads the value as a boolean directly after this check.
void booleanExpected() { internalFailure("boolean operand expected"); }

// The null means no location. Only divide and remainder take a node from their caller.
Value add(const Value& left, const Value& right) { return arithmetic<ArithmeticOperator::Add>(left, right, nullptr); }
Value subtract(const Value& left, const Value& right) {
    return arithmetic<ArithmeticOperator::Subtract>(left, right, nullptr);
}
Value multiply(const Value& left, const Value& right) {
    return arithmetic<ArithmeticOperator::Multiply>(left, right, nullptr);
}
Value divide(const Value& left, const Value& right, const Node* location) {
    return arithmetic<ArithmeticOperator::Divide>(left, right, location);
}
Value remainder(const Value& left, const Value& right, const Node* location) {
    return arithmetic<ArithmeticOperator::Remainder>(left, right, location);
}
bool less(const Value& left, const Value& right) { return compare<ComparisonOperator::Less>(left, right); }
bool lessEqual(const Value& left, const Value& right) { return compare<ComparisonOperator::LessEqual>(left, right); }
bool greater(const Value& left, const Value& right) { return compare<ComparisonOperator::Greater>(left, right); }
bool greaterEqual(const Value& left, const Value& right) {
    return compare<ComparisonOperator::GreaterEqual>(left, right);
}

// The operands are built from *left_ and *right_, so the class must declare the two pointers
// before them. The left flag is false when the right side may write locals, as in `x + (x = 5)`:
// the left reference is still in use while the right side runs and must keep the value read first.
// The right operand needs no flag, since no other operand runs after it.
template <BinaryOperator Op>
Binary<Op>::Binary(NodePosition position, ExpressionPtr left, ExpressionPtr right)
    : ExpressionNode(std::move(position)),
      left_(adopt(base::requirePresent(std::move(left), "left"))),
      right_(adopt(base::requirePresent(std::move(right), "right"))),
      leftOperand_(*left_, !mayWriteLocals(*right_)),
      rightOperand_(*right_) {}

// Decides which method does the work: true means executeCondition. A new operator left out here
// lands in execute, where the static_assert stops the build unless a branch handles it.
constexpr bool isBoolean(BinaryOperator op) noexcept {
    return isComparison(op) || op == BinaryOperator::Equal || op == BinaryOperator::NotEqual ||
           op == BinaryOperator::And || op == BinaryOperator::Or;
}

template <BinaryOperator Op>
bool Binary<Op>::executeCondition(Frame& frame) const {
    if constexpr (Op == BinaryOperator::And) {
        // Calls the children's executeCondition directly, so no Value is made for the operands. A
        // false left side leaves the right side unevaluated, side effects included.
        return left_->executeCondition(frame) && right_->executeCondition(frame);
    } else if constexpr (Op == BinaryOperator::Or) {
        return left_->executeCondition(frame) || right_->executeCondition(frame);
    } else if constexpr (isBoolean(Op)) {
        // Two scratch values are needed because the left reference may still point into its own
        // while the right side is evaluated.
        Value leftScratch;
        Value rightScratch;
        const Value& left = leftOperand_.evaluate(frame, leftScratch);
        const Value& right = rightOperand_.evaluate(frame, rightScratch);
        if constexpr (isComparison(Op)) {
            // comparisonOf subtracts Less, so Greater (7) becomes 7 - 5 = 2. ComparisonOperator
            // must therefore list its operators in the same order.
            return compare<comparisonOf(Op)>(left, right);
        } else if constexpr (Op == BinaryOperator::Equal) {
            return RuntimeValues::equal(left, right);
        } else {
            return !RuntimeValues::equal(left, right);
        }
    } else {
        // Reached by arithmetic, Coalesce and StringConcat. A Coalesce passes when the value it
        // selects is a boolean; any other kind is an internal failure.
        return requireBoolean(execute(frame));
    }
}

template <BinaryOperator Op>
Value Binary<Op>::execute(Frame& frame) const {
    if constexpr (isBoolean(Op)) {
        return Value::ofBoolean(executeCondition(frame));
    } else {
        Value leftScratch;
        Value rightScratch;
        const Value& left = leftOperand_.evaluate(frame, leftScratch);
        if constexpr (Op == BinaryOperator::Coalesce) {
            // The right side runs only for a null left. Both arms build a Value, so the result is
            // a copy and does not refer to a scratch that ends with this call.
            return left.isNull() ? Value(rightOperand_.evaluate(frame, rightScratch)) : Value(left);
        } else {
            const Value& right = rightOperand_.evaluate(frame, rightScratch);
            if constexpr (isArithmetic(Op)) {
                // Passes this node as the location, which the free add, subtract and multiply
                // cannot supply.
                return arithmetic<arithmeticOf(Op)>(left, right, this);
            } else {
                static_assert(Op == BinaryOperator::StringConcat);
                return RuntimeText::concatenate(left, right);
            }
        }
    }
}

template <UnaryOperator Op>
Unary<Op>::Unary(NodePosition position, ExpressionPtr operand)
    : ExpressionNode(std::move(position)),
      operand_(adopt(base::requirePresent(std::move(operand), "operand"))),
      operandAccess_(*operand_) {}

template <UnaryOperator Op>
bool Unary<Op>::executeCondition(Frame& frame) const {
    if constexpr (Op == UnaryOperator::Not) {
        // Skips operandAccess_ and asks the child for a bool directly; the child then makes the
        // kind check that execute has to make itself.
        return !operand_->executeCondition(frame);
    } else {
        return requireBoolean(execute(frame));
    }
}

template <UnaryOperator Op>
Value Unary<Op>::execute(Frame& frame) const {
    Value scratch;
    const Value& operand = operandAccess_.evaluate(frame, scratch);
    if constexpr (Op == UnaryOperator::Not) {
        return Value::ofBoolean(!requireBoolean(operand));
    } else {
        if (!operand.isNull()) {
            return operand;
        }
        // Nothing is returned after this call, so it has to throw. The state and this node go
        // along to describe where the assertion failed.
        throwHostFailure(HostFailureKind::NullReference, "non-null assertion failed", frame.state(), this);
    }
}

// The member templates are defined in this file only, so other files can link against a kind only
// if it is instantiated here. Using the operator list covers a newly added operator too.
#define VESK_TRUFFLE_BINARY_INSTANCE(kind, printed) template class Binary<BinaryOperator::kind>;
#define VESK_TRUFFLE_UNARY_INSTANCE(kind, printed) template class Unary<UnaryOperator::kind>;
VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_BINARY_INSTANCE)
VESK_TRUFFLE_UNARY_OPERATORS(VESK_TRUFFLE_UNARY_INSTANCE)
#undef VESK_TRUFFLE_BINARY_INSTANCE
#undef VESK_TRUFFLE_UNARY_INSTANCE

#define VESK_TRUFFLE_BINARY_MAKE(kind, printed)                                                      \
    case BinaryOperator::kind:                                                                       \
        return std::make_unique<const Binary<BinaryOperator::kind>>(std::move(position), std::move(left), \
                                                                    std::move(right));
#define VESK_TRUFFLE_UNARY_MAKE(kind, printed) \
    case UnaryOperator::kind:                  \
        return std::make_unique<const Unary<UnaryOperator::kind>>(std::move(position), std::move(operand));

ExpressionPtr makeBinary(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    // Turns the runtime operator into a template argument, one case per listed operator. The
    // arguments are moved only in the case taken; a number outside the enum falls through to the
    // failure.
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_BINARY_MAKE) }
    internalFailure("unknown binary operator");
}

ExpressionPtr makeUnary(UnaryOperator op, NodePosition position, ExpressionPtr operand) {
    switch (op) { VESK_TRUFFLE_UNARY_OPERATORS(VESK_TRUFFLE_UNARY_MAKE) }
    internalFailure("unknown unary operator");
}

#undef VESK_TRUFFLE_BINARY_MAKE
#undef VESK_TRUFFLE_UNARY_MAKE

}  // namespace vesk::truffle::ExpressionNodes
