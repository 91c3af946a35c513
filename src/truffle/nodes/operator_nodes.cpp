#include "truffle/nodes/operator_nodes.hpp"

#include <string>

#include "base/failure.hpp"
#include "truffle/nodes/arithmetic.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;

namespace detail {

void operandMismatch(const Value& left, const Value& right) {
    const auto kindNumber = [](const Value& value) { return std::to_string(static_cast<int>(value.kind())); };
    if (left.kind() != right.kind()) {
        internalFailure("numeric operands of different kinds (" + kindNumber(left) + ", " + kindNumber(right) + ")");
    }
    internalFailure("unsupported numeric value");
}

void divisionByZero(const Node* location) {
    throw VeskGuestException(execution::RuntimeErrorCode::DIVISION_BY_ZERO, "division by zero", location);
}

}  // namespace detail

namespace {

constexpr bool isArithmetic(BinaryOperator op) noexcept { return op <= BinaryOperator::Remainder; }
constexpr bool isComparison(BinaryOperator op) noexcept {
    return op >= BinaryOperator::Less && op <= BinaryOperator::GreaterEqual;
}
constexpr ArithmeticOperator arithmeticOf(BinaryOperator op) noexcept {
    return static_cast<ArithmeticOperator>(static_cast<int>(op) - static_cast<int>(BinaryOperator::Add));
}
constexpr ComparisonOperator comparisonOf(BinaryOperator op) noexcept {
    return static_cast<ComparisonOperator>(static_cast<int>(op) - static_cast<int>(BinaryOperator::Less));
}

}  // namespace

std::string_view name(BinaryOperator op) noexcept {
    switch (op) {
        case BinaryOperator::Add:
            return "ADD";
        case BinaryOperator::Subtract:
            return "SUBTRACT";
        case BinaryOperator::Multiply:
            return "MULTIPLY";
        case BinaryOperator::Divide:
            return "DIVIDE";
        case BinaryOperator::Remainder:
            return "REMAINDER";
        case BinaryOperator::Less:
            return "LESS";
        case BinaryOperator::LessEqual:
            return "LESS_EQUAL";
        case BinaryOperator::Greater:
            return "GREATER";
        case BinaryOperator::GreaterEqual:
            return "GREATER_EQUAL";
        case BinaryOperator::Equal:
            return "EQUAL";
        case BinaryOperator::NotEqual:
            return "NOT_EQUAL";
        case BinaryOperator::And:
            return "AND";
        case BinaryOperator::Or:
            return "OR";
        case BinaryOperator::Coalesce:
            return "COALESCE";
        case BinaryOperator::StringConcat:
            return "STRING_CONCAT";
    }
    return "?";
}

std::string_view name(UnaryOperator op) noexcept {
    switch (op) {
        case UnaryOperator::Not:
            return "NOT";
        case UnaryOperator::NonNull:
            return "NON_NULL";
    }
    return "?";
}

void booleanExpected() { internalFailure("boolean operand expected"); }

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

template <BinaryOperator Op>
Binary<Op>::Binary(NodePosition position, ExpressionPtr left, ExpressionPtr right)
    : ExpressionNode(std::move(position)),
      left_(adopt(base::requirePresent(std::move(left), "left"))),
      right_(adopt(base::requirePresent(std::move(right), "right"))),
      leftOperand_(*left_, !mayWriteLocals(*right_)),
      rightOperand_(*right_) {}

constexpr bool isBoolean(BinaryOperator op) noexcept {
    return isComparison(op) || op == BinaryOperator::Equal || op == BinaryOperator::NotEqual ||
           op == BinaryOperator::And || op == BinaryOperator::Or;
}

template <BinaryOperator Op>
bool Binary<Op>::executeCondition(Frame& frame) const {
    if constexpr (Op == BinaryOperator::And) {
        return left_->executeCondition(frame) && right_->executeCondition(frame);
    } else if constexpr (Op == BinaryOperator::Or) {
        return left_->executeCondition(frame) || right_->executeCondition(frame);
    } else if constexpr (isBoolean(Op)) {
        Value leftScratch;
        Value rightScratch;
        const Value& left = leftOperand_.evaluate(frame, leftScratch);
        const Value& right = rightOperand_.evaluate(frame, rightScratch);
        if constexpr (isComparison(Op)) {
            return compare<comparisonOf(Op)>(left, right);
        } else if constexpr (Op == BinaryOperator::Equal) {
            return RuntimeValues::equal(left, right);
        } else {
            return !RuntimeValues::equal(left, right);
        }
    } else {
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
            return left.isNull() ? Value(rightOperand_.evaluate(frame, rightScratch)) : Value(left);
        } else {
            const Value& right = rightOperand_.evaluate(frame, rightScratch);
            if constexpr (isArithmetic(Op)) {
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
        throwHostFailure(HostFailureKind::NullReference, "non-null assertion failed", frame.state(), this);
    }
}

template class Binary<BinaryOperator::Add>;
template class Binary<BinaryOperator::Subtract>;
template class Binary<BinaryOperator::Multiply>;
template class Binary<BinaryOperator::Divide>;
template class Binary<BinaryOperator::Remainder>;
template class Binary<BinaryOperator::Less>;
template class Binary<BinaryOperator::LessEqual>;
template class Binary<BinaryOperator::Greater>;
template class Binary<BinaryOperator::GreaterEqual>;
template class Binary<BinaryOperator::Equal>;
template class Binary<BinaryOperator::NotEqual>;
template class Binary<BinaryOperator::And>;
template class Binary<BinaryOperator::Or>;
template class Binary<BinaryOperator::Coalesce>;
template class Binary<BinaryOperator::StringConcat>;
template class Unary<UnaryOperator::Not>;
template class Unary<UnaryOperator::NonNull>;

ExpressionPtr makeBinary(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    const auto make = [&]<BinaryOperator K>() -> ExpressionPtr {
        return std::make_unique<const Binary<K>>(std::move(position), std::move(left), std::move(right));
    };
    switch (op) {
        case BinaryOperator::Add:
            return make.template operator()<BinaryOperator::Add>();
        case BinaryOperator::Subtract:
            return make.template operator()<BinaryOperator::Subtract>();
        case BinaryOperator::Multiply:
            return make.template operator()<BinaryOperator::Multiply>();
        case BinaryOperator::Divide:
            return make.template operator()<BinaryOperator::Divide>();
        case BinaryOperator::Remainder:
            return make.template operator()<BinaryOperator::Remainder>();
        case BinaryOperator::Less:
            return make.template operator()<BinaryOperator::Less>();
        case BinaryOperator::LessEqual:
            return make.template operator()<BinaryOperator::LessEqual>();
        case BinaryOperator::Greater:
            return make.template operator()<BinaryOperator::Greater>();
        case BinaryOperator::GreaterEqual:
            return make.template operator()<BinaryOperator::GreaterEqual>();
        case BinaryOperator::Equal:
            return make.template operator()<BinaryOperator::Equal>();
        case BinaryOperator::NotEqual:
            return make.template operator()<BinaryOperator::NotEqual>();
        case BinaryOperator::And:
            return make.template operator()<BinaryOperator::And>();
        case BinaryOperator::Or:
            return make.template operator()<BinaryOperator::Or>();
        case BinaryOperator::Coalesce:
            return make.template operator()<BinaryOperator::Coalesce>();
        case BinaryOperator::StringConcat:
            return make.template operator()<BinaryOperator::StringConcat>();
    }
    internalFailure("unknown binary operator");
}

ExpressionPtr makeUnary(UnaryOperator op, NodePosition position, ExpressionPtr operand) {
    switch (op) {
        case UnaryOperator::Not:
            return std::make_unique<const Not>(std::move(position), std::move(operand));
        case UnaryOperator::NonNull:
            return std::make_unique<const NonNull>(std::move(position), std::move(operand));
    }
    internalFailure("unknown unary operator");
}

}  // namespace vesk::truffle::ExpressionNodes
