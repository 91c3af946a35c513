#include "truffle/nodes/integer_nodes.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/value_nodes.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;
using RuntimeValues::ValueKind;

std::optional<DirectFieldRead> DirectFieldRead::of(const ExpressionNode& node) {
    if (const auto* field = dynamic_cast<const ReadField*>(&node)) {
        if (const auto* receiver = dynamic_cast<const ReadLocal*>(&field->receiver());
            receiver != nullptr && receiver->binding().kind() == SlotKind::Object) {
            return DirectFieldRead{receiver->binding().slot(), &field->field(), field->fieldIndex()};
        }
    }
    return std::nullopt;
}

IntegerOperand::IntegerOperand(const ExpressionNode& node, bool inPlace) : node_(&node) {
    if (const std::optional<DirectFieldRead> field = DirectFieldRead::of(node)) {
        mode_ = Mode::Field;
        field_ = *field;
        return;
    }
    if (!inPlace) {
        return;
    }
    if (const auto* local = dynamic_cast<const ReadLocal*>(&node); local != nullptr && !local->binding().boxesFreshly()) {
        mode_ = Mode::Local;
        slot_ = local->binding().slot();
        binding_ = local->binding();
    } else if (const auto* literal = dynamic_cast<const Literal*>(&node)) {
        mode_ = Mode::Constant;
        constant_ = &literal->value();
    }
}

const Value& IntegerOperand::checked(Frame& frame, const Value& read) const {
    return mode_ == Mode::Local ? binding_.read(frame) : read;
}

bool IntegerOperand::isInteger(const ExpressionNode& node) {
    if (const auto* local = dynamic_cast<const ReadLocal*>(&node)) {
        return local->binding().kind() == SlotKind::Int;
    }
    const auto* literal = dynamic_cast<const Literal*>(&node);
    return literal != nullptr && literal->value().kind() == ValueKind::Integer;
}

FieldIntegerOperand::FieldIntegerOperand(const ExpressionNode& node, bool /*inPlace*/)
    : node_(&node), field_(DirectFieldRead::of(node).value()) {}

const Value& FieldIntegerOperand::evaluateNode(Frame& frame, Value& scratch) const {
    return evaluateInto(*node_, frame, scratch);
}

ElementIntegerOperand::ElementIntegerOperand(const ExpressionNode& node, bool /*inPlace*/)
    : node_(&node), read_(DirectElementRead::of(node).value()) {}

template <BinaryOperator Op, typename Left, typename Right>
IntegerBinary<Op, Left, Right>::IntegerBinary(NodePosition position, ExpressionPtr left, ExpressionPtr right)
    : ExpressionNode(std::move(position)),
      left_(adopt(base::requirePresent(std::move(left), "left"))),
      right_(adopt(base::requirePresent(std::move(right), "right"))),
      leftOperand_(*left_, !mayWriteLocals(*right_)),
      rightOperand_(*right_, true) {
    static_assert(hasIntegerForm(Op));
}

template <BinaryOperator Op, typename Left, typename Right>
bool IntegerBinary<Op, Left, Right>::executeCondition(Frame& frame) const {
    if constexpr (isComparison(Op)) {
        return compute(frame).asBoolean();
    } else {
        return requireBoolean(compute(frame));
    }
}

template <BinaryOperator Op, typename Left, typename Right>
Value IntegerBinary<Op, Left, Right>::generic(Frame& frame, const Value& leftRead, const Value& rightRead) const {
    const Value& left = leftOperand_.checked(frame, leftRead);
    const Value& right = rightOperand_.checked(frame, rightRead);
    if constexpr (isComparison(Op)) {
        return Value::ofBoolean(compare<comparisonOf(Op)>(left, right));
    } else {
        return arithmetic<arithmeticOf(Op)>(left, right, this);
    }
}

template <BinaryOperator Op, typename Left, typename Right>
void IntegerBinary<Op, Left, Right>::writeGeneric(Frame& frame, const FrameBinding& binding, const Value& left,
                                                  const Value& right) const {
    binding.write(frame, generic(frame, left, right));
}

namespace {

template <BinaryOperator Op>
ExpressionPtr integerBinary(NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    if constexpr (hasIntegerForm(Op)) {
        const ExpressionNode& leftNode = *left;
        const ExpressionNode& rightNode = *right;
        return withIntegerReads(leftNode, rightNode, [&]<typename Left, typename Right>() -> ExpressionPtr {
            return std::make_unique<const IntegerBinary<Op, Left, Right>>(std::move(position), std::move(left),
                                                                          std::move(right));
        });
    } else {
        internalFailure("operator without an Integer form: " + std::string(name(Op)));
    }
}

}  // namespace

#define VESK_TRUFFLE_INTEGER_BINARY(kind, printed) \
    case BinaryOperator::kind:                     \
        return integerBinary<BinaryOperator::kind>(std::move(position), std::move(left), std::move(right));

ExpressionPtr makeIntegerBinary(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_INTEGER_BINARY) }
    internalFailure("unknown binary operator");
}

#undef VESK_TRUFFLE_INTEGER_BINARY

}  // namespace vesk::truffle::ExpressionNodes

namespace vesk::truffle::StatementNodes {

using ExpressionNodes::BinaryOperator;
using ExpressionNodes::IntegerBinary;
using RuntimeValues::Value;

template <BinaryOperator Op, typename Left, typename Right>
WriteIntegerLocal<Op, Left, Right>::WriteIntegerLocal(NodePosition position, FrameBinding binding,
                                                      NodePtr<IntegerBinary<Op, Left, Right>> value)
    : StatementNode(std::move(position)),
      binding_(binding),
      value_(adopt(base::requirePresent(std::move(value), "value"))) {
    static_assert(ExpressionNodes::isArithmetic(Op));
    if (binding_.kind() != SlotKind::Int) {
        throw base::ArgumentError("Integer local expected");
    }
}

template <BinaryOperator Op, typename Left, typename Right>
Completion WriteIntegerLocal<Op, Left, Right>::executeVoid(Frame& frame) const {
    value_->computeInto(frame, binding_);
    return Completion::Normal;
}

namespace {

template <BinaryOperator Op>
StatementPtr writeIntegerLocal(NodePosition statement, FrameBinding binding, NodePosition operation,
                               ExpressionPtr left, ExpressionPtr right) {
    if constexpr (ExpressionNodes::isArithmetic(Op)) {
        const ExpressionNode& leftNode = *left;
        const ExpressionNode& rightNode = *right;
        return ExpressionNodes::withIntegerReads(leftNode, rightNode,
                                                 [&]<typename Left, typename Right>() -> StatementPtr {
                                                     return std::make_unique<const WriteIntegerLocal<Op, Left, Right>>(
                                                         std::move(statement), binding,
                                                         std::make_unique<const IntegerBinary<Op, Left, Right>>(
                                                             std::move(operation), std::move(left), std::move(right)));
                                                 });
    } else {
        internalFailure("operator without an Integer write: " + std::string(name(Op)));
    }
}

}  // namespace

#define VESK_TRUFFLE_WRITE_INTEGER_LOCAL(kind, printed)                                                   \
    case BinaryOperator::kind:                                                                            \
        return writeIntegerLocal<BinaryOperator::kind>(std::move(statement), binding, std::move(operation), \
                                                       std::move(left), std::move(right));

StatementPtr makeWriteIntegerLocal(BinaryOperator op, NodePosition statement, FrameBinding binding,
                                   NodePosition operation, ExpressionPtr left, ExpressionPtr right) {
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_WRITE_INTEGER_LOCAL) }
    internalFailure("unknown binary operator");
}

#undef VESK_TRUFFLE_WRITE_INTEGER_LOCAL

}  // namespace vesk::truffle::StatementNodes
