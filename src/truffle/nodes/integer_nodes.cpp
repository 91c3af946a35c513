/*
 * Builds and runs specialized nodes for Integer and Double operators and for statements that store
 * such a number in a local. The factories turn a run-time operator into a template argument and
 * choose operand types from the shape of the child nodes, so these choices are made once, when the
 * tree is built. When the short path does not apply, generic continues with the values already
 * read and checks locals through their bindings, while writeRead evaluates its element node again.
 * Nodes own their children and operands only refer to them, so an operand must not outlive its
 * node.
 */
#include "truffle/nodes/integer_nodes.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;
using RuntimeValues::ValueKind;

// Matches only a field of a local held in an Object slot, such as `p.x`. A longer chain such as
// `p.q.x` gives nothing, since the receiver of `x` is itself a field read. The result keeps a
// pointer obtained from the node, so the node must stay alive as long as the result is used.
std::optional<DirectFieldRead> DirectFieldRead::of(const ExpressionNode& node) {
    if (const auto* field = dynamic_cast<const ReadField*>(&node)) {
        if (const auto* receiver = dynamic_cast<const ReadLocal*>(&field->receiver());
            receiver != nullptr && receiver->binding().kind() == SlotKind::Object) {
            return DirectFieldRead{receiver->binding().slot(), &field->field(), field->fieldIndex()};
        }
    }
    return std::nullopt;
}

// The field form is tried first and does not depend on inPlace. The flag governs locals and
// literals: when it is false, the operand keeps its initial mode for them. Callers pass false when
// something evaluated later could change the local.
IntegerOperand::IntegerOperand(const ExpressionNode& node, bool inPlace) : node_(&node) {
    if (const std::optional<DirectFieldRead> field = DirectFieldRead::of(node)) {
        mode_ = Mode::Field;
        field_ = *field;
        return;
    }
    if (!inPlace) {
        return;
    }
    if (const auto* local = dynamic_cast<const ReadLocal*>(&node)) {
        mode_ = Mode::Local;
        slot_ = local->binding().slot();
        // The binding is kept beside the bare slot number because checked needs it to repeat the
        // read with the slot's kind taken into account.
        binding_ = local->binding();
    } else if (const auto* literal = dynamic_cast<const Literal*>(&node)) {
        mode_ = Mode::Constant;
        constant_ = &literal->value();
    }
}

// A local is read a second time here, after both operands were evaluated. That gives the same
// value only because Local mode is chosen when no later operand can write locals. In the other
// modes the value already read is passed through.
const Value& IntegerOperand::checked(Frame& frame, const Value& read) const {
    return mode_ == Mode::Local ? binding_.read(frame) : read;
}

// A local is judged by the kind of its slot, without looking at a run-time value, and a literal by
// the kind of its value. Any other node answers false, even if it would produce a value of that
// kind.
bool IntegerOperand::isOfKind(const ExpressionNode& node, SlotKind slotKind, ValueKind valueKind) {
    if (const auto* local = dynamic_cast<const ReadLocal*>(&node)) {
        return local->binding().kind() == slotKind;
    }
    const auto* literal = dynamic_cast<const Literal*>(&node);
    return literal != nullptr && literal->value().kind() == valueKind;
}

// The value() call throws when the node has no direct field form, so this operand type may be
// chosen only for nodes that DirectFieldRead::of accepts. The inPlace flag is accepted so that all
// operand types are constructed alike.
FieldIntegerOperand::FieldIntegerOperand(const ExpressionNode& node, bool /*inPlace*/)
    : node_(&node), field_(DirectFieldRead::of(node).value()) {}

// Evaluates the whole field node instead of the direct read. The result may refer to scratch,
// which the caller must keep alive while it uses the reference.
const Value& FieldIntegerOperand::evaluateNode(Frame& frame, Value& scratch) const {
    return evaluateInto(*node_, frame, scratch);
}

// As with the field operand, a node that DirectElementRead::of does not accept makes value()
// throw.
ElementIntegerOperand::ElementIntegerOperand(const ExpressionNode& node, bool /*inPlace*/)
    : node_(&node), read_(DirectElementRead::of(node).value()) {}

// The left operand may be read in place only when the right one cannot write locals. If `x` is 2
// and the right side sets `x` to 5 and yields 5, the sum must be 2 + 5 = 7; a late read of `x`
// would give 10. The operands are built from the adopted children, so left_ and right_ must be
// declared before them.
template <typename Numbers, BinaryOperator Op, typename Left, typename Right>
NumericBinary<Numbers, Op, Left, Right>::NumericBinary(NodePosition position, ExpressionPtr left, ExpressionPtr right)
    : ExpressionNode(std::move(position)),
      left_(adopt(base::requirePresent(std::move(left), "left"))),
      right_(adopt(base::requirePresent(std::move(right), "right"))),
      leftOperand_(*left_, !mayWriteLocals(*right_)),
      rightOperand_(*right_, true) {
    // An operator without a form for these numbers stops the build here; numericBinary filters
    // such operators out before it names this class.
    static_assert(hasNumericForm<Numbers>(Op));
}

template <typename Numbers, BinaryOperator Op, typename Left, typename Right>
bool NumericBinary<Numbers, Op, Left, Right>::executeCondition(Frame& frame) const {
    // Comparisons and equality produce a Boolean by construction, so its content is read directly.
    // An arithmetic result is a number and has to go through requireBoolean.
    if constexpr (isComparison(Op) || isEquality(Op)) {
        return compute(frame).asBoolean();
    } else {
        return requireBoolean(compute(frame));
    }
}

// Takes operands that were already evaluated, so their side effects do not happen twice. The left
// one is checked before the right one, which means that the left failure is reported when both
// slots hold a wrong kind.
template <typename Numbers, BinaryOperator Op, typename Left, typename Right>
Value NumericBinary<Numbers, Op, Left, Right>::generic(Frame& frame, const Value& leftRead, const Value& rightRead) const {
    const Value& left = leftOperand_.checked(frame, leftRead);
    const Value& right = rightOperand_.checked(frame, rightRead);
    if constexpr (isComparison(Op)) {
        return Value::ofBoolean(compare<comparisonOf(Op)>(left, right));
    } else if constexpr (isEquality(Op)) {
        // One comparison serves both equality operators. For inequality the right side is false,
        // so 3 and 3 give true == false, which is false, while 3 and 4 give false == false, which
        // is true.
        return Value::ofBoolean(RuntimeValues::equal(left, right) == (Op == BinaryOperator::Equal));
    } else {
        return arithmetic<arithmeticOf(Op)>(left, right, this);
    }
}

template <typename Numbers, BinaryOperator Op, typename Left, typename Right>
void NumericBinary<Numbers, Op, Left, Right>::writeGeneric(Frame& frame, const FrameBinding& binding, const Value& left,
                                                  const Value& right) const {
    // The result is complete before the write starts, so a failing operation leaves the local
    // unchanged, and a target that is also an operand, as in `x = x + 1`, is read before it is
    // overwritten.
    binding.write(frame, generic(frame, left, right));
}

namespace {

template <typename Numbers, BinaryOperator Op>
ExpressionPtr numericBinary(NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    if constexpr (hasNumericForm<Numbers>(Op)) {
        // These references are taken before the lambda moves the owning pointers. Moving a pointer
        // does not move its node, so withIntegerReads can inspect the nodes and the lambda can
        // then hand them over. The lambda may run only once, since it empties the pointers.
        const ExpressionNode& leftNode = *left;
        const ExpressionNode& rightNode = *right;
        return withIntegerReads(leftNode, rightNode, [&]<typename Left, typename Right>() -> ExpressionPtr {
            return std::make_unique<const NumericBinary<Numbers, Op, Left, Right>>(std::move(position),
                                                                                   std::move(left), std::move(right));
        });
    } else {
        // Operators without a numeric form still get a case in the switch, so choosing one fails
        // when the tree is built, not when it is executed.
        internalFailure("operator without an " + std::string(Numbers::name) + " form: " + std::string(name(Op)));
    }
}

// Makes one case per entry of the operator list, each returning its own instantiation. The moves
// are harmless to the other cases because only one of them runs. The printed form is not used
// here.
#define VESK_TRUFFLE_NUMERIC_BINARY(kind, printed) \
    case BinaryOperator::kind:                     \
        return numericBinary<Numbers, BinaryOperator::kind>(std::move(position), std::move(left), std::move(right));

template <typename Numbers>
ExpressionPtr makeNumericBinary(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_NUMERIC_BINARY) }
    // Reached only when op holds a value that is not in the operator list.
    internalFailure("unknown binary operator");
}

#undef VESK_TRUFFLE_NUMERIC_BINARY

}  // namespace

ExpressionPtr makeIntegerBinary(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    return makeNumericBinary<IntegerNumbers>(op, std::move(position), std::move(left), std::move(right));
}

ExpressionPtr makeDoubleBinary(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    return makeNumericBinary<DoubleNumbers>(op, std::move(position), std::move(left), std::move(right));
}

}  // namespace vesk::truffle::ExpressionNodes

namespace vesk::truffle::StatementNodes {

using ExpressionNodes::BinaryOperator;
using ExpressionNodes::DoubleNumbers;
using ExpressionNodes::IntegerNumbers;
using ExpressionNodes::NumericBinary;
using RuntimeValues::Value;

// The operation is taken by its exact class, not as a general expression, so that executeVoid can
// call computeInto on it.
template <typename Numbers, BinaryOperator Op, typename Left, typename Right>
WriteNumericLocal<Numbers, Op, Left, Right>::WriteNumericLocal(NodePosition position, FrameBinding binding,
                                                               NodePtr<Operation> value)
    : StatementNode(std::move(position)),
      binding_(binding),
      value_(adopt(base::requirePresent(std::move(value), "value"))) {
    static_assert(ExpressionNodes::isArithmetic(Op));
    // The kind of the slot must fit the numbers: an Integer operation bound to a Double local is
    // refused at construction, so execution does not test for it.
    if (binding_.kind() != Numbers::slotKind) {
        throw base::ArgumentError(std::string(Numbers::name) + " local expected");
    }
}

template <typename Numbers, BinaryOperator Op, typename Left, typename Right>
Completion WriteNumericLocal<Numbers, Op, Left, Right>::executeVoid(Frame& frame) const {
    // The operation receives the binding and stores its result itself; no value travels back
    // through this statement.
    value_->computeInto(frame, binding_);
    return Completion::Normal;
}

// The value must be an element read in its direct form, with locals or literals as receiver and
// index; otherwise value() throws before the slot kind is even checked.
template <typename Numbers>
WriteElementLocal<Numbers>::WriteElementLocal(NodePosition position, FrameBinding binding, ExpressionPtr value)
    : StatementNode(std::move(position)),
      binding_(binding),
      value_(adopt(base::requirePresent(std::move(value), "value"))),
      operand_(*value_),
      read_(ExpressionNodes::DirectElementRead::of(*value_).value()) {
    if (binding_.kind() != Numbers::slotKind) {
        throw base::ArgumentError(std::string(Numbers::name) + " local expected");
    }
}

template <typename Numbers>
Completion WriteElementLocal<Numbers>::executeVoid(Frame& frame) const {
    // Null means that the element could not be read directly, for example because the index is out
    // of bounds. The kind test is what allows the plain assignment below to bypass the binding: a
    // String found in a list that feeds an Integer local must take the slower path.
    if (const Value* element = read_.element(frame); element != nullptr && element->kind() == Numbers::kind)
        [[likely]] {
        frame.slot(binding_.slot()).assignPlain(*element);
        return Completion::Normal;
    }
    writeRead(frame);
    return Completion::Normal;
}

// Evaluates the read from the start, so an invalid index raises the intrinsic's own failure and an
// element of another kind meets the binding's write. Repeating the read has no side effects, since
// the receiver and index are only locals or literals.
template <typename Numbers>
void WriteElementLocal<Numbers>::writeRead(Frame& frame) const {
    Value scratch;
    binding_.write(frame, operand_.evaluateCopy(frame, scratch));
}

// The binding alone selects the number family; the element's kind is not known until execution. A
// slot of any other kind is an argument error, and the value passed in is destroyed with it.
StatementPtr makeWriteElementLocal(NodePosition position, FrameBinding binding, ExpressionPtr value) {
    switch (binding.kind()) {
        case SlotKind::Int:
            return std::make_unique<const WriteElementLocal<IntegerNumbers>>(std::move(position), binding,
                                                                             std::move(value));
        case SlotKind::Double:
            return std::make_unique<const WriteElementLocal<DoubleNumbers>>(std::move(position), binding,
                                                                            std::move(value));
        case SlotKind::Object:
        case SlotKind::Long:
        case SlotKind::Float:
        case SlotKind::Boolean:
            break;
    }
    throw base::ArgumentError("Integer or Double local expected");
}

namespace {

// Builds the operation and the statement around it with the same Left and Right, since the
// statement accepts only that exact operation class. Each has its own position: one for the write
// and one for the arithmetic. A comparison such as `a < b` yields a Boolean, has no numeric slot
// to go to and ends in the internal failure.
template <typename Numbers, BinaryOperator Op>
StatementPtr writeNumericLocal(NodePosition statement, FrameBinding binding, NodePosition operation,
                               ExpressionPtr left, ExpressionPtr right) {
    if constexpr (ExpressionNodes::isArithmetic(Op)) {
        const ExpressionNode& leftNode = *left;
        const ExpressionNode& rightNode = *right;
        return ExpressionNodes::withIntegerReads(
            leftNode, rightNode, [&]<typename Left, typename Right>() -> StatementPtr {
                return std::make_unique<const WriteNumericLocal<Numbers, Op, Left, Right>>(
                    std::move(statement), binding,
                    std::make_unique<const NumericBinary<Numbers, Op, Left, Right>>(std::move(operation),
                                                                                    std::move(left), std::move(right)));
            });
    } else {
        internalFailure("operator without an " + std::string(Numbers::name) + " write: " + std::string(name(Op)));
    }
}

#define VESK_TRUFFLE_WRITE_NUMERIC_LOCAL(kind, printed)                                                              \
    case BinaryOperator::kind:                                                                                       \
        return writeNumericLocal<Numbers, BinaryOperator::kind>(std::move(statement), binding, std::move(operation), \
                                                                std::move(left), std::move(right));

// Every listed operator has a case, but only the arithmetic ones lead to a node, so callers must
// test the operator before they ask for a combined write.
template <typename Numbers>
StatementPtr makeWriteNumericLocal(BinaryOperator op, NodePosition statement, FrameBinding binding,
                                   NodePosition operation, ExpressionPtr left, ExpressionPtr right) {
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_WRITE_NUMERIC_LOCAL) }
    internalFailure("unknown binary operator");
}

#undef VESK_TRUFFLE_WRITE_NUMERIC_LOCAL

}  // namespace

// The binding must be an Int slot; the statement's constructor refuses others.
StatementPtr makeWriteIntegerLocal(BinaryOperator op, NodePosition statement, FrameBinding binding,
                                   NodePosition operation, ExpressionPtr left, ExpressionPtr right) {
    return makeWriteNumericLocal<IntegerNumbers>(op, std::move(statement), binding, std::move(operation),
                                                 std::move(left), std::move(right));
}

StatementPtr makeWriteDoubleLocal(BinaryOperator op, NodePosition statement, FrameBinding binding,
                                  NodePosition operation, ExpressionPtr left, ExpressionPtr right) {
    return makeWriteNumericLocal<DoubleNumbers>(op, std::move(statement), binding, std::move(operation),
                                                std::move(left), std::move(right));
}

}  // namespace vesk::truffle::StatementNodes
