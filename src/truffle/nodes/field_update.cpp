/*
 * Builds and runs statements that store a numeric operator's result in a field, with a shorter
 * path for the shape `c.n = c.n + x`, where one cell is both read and written. The factory
 * functions choose the number type, then the operator, then the node: an UpdateNumericField for
 * that shape, a WriteField for other arithmetic. The update node owns a complete WriteField for
 * the same statement. It first tries to read, compute and store on the cell itself, and runs that
 * WriteField when a test fails, so the right operand may be evaluated twice.
 */
#include "truffle/nodes/field_update.hpp"

#include <string>
#include <type_traits>

#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::truffle::StatementNodes {

using ExpressionNodes::BinaryOperator;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

// `operation` and `right` must be nodes inside the tree that `assignment` owns: this node adopts
// only the assignment, which keeps the other two alive.
template <typename Numbers, BinaryOperator Op, typename Right>
UpdateNumericField<Numbers, Op, Right>::UpdateNumericField(NodePosition position, FrameBinding receiver,
                                                           NodePtr<WriteField> assignment,
                                                           const Operation& operation, const ExpressionNode& right)
    : StatementNode(std::move(position)),
      receiver_(receiver),
      assignment_(adopt(std::move(assignment))),
      operation_(operation),
      right_(right, true) {
    static_assert(ExpressionNodes::isArithmetic(Op));
}

template <typename Numbers, BinaryOperator Op, typename Right>
Completion UpdateNumericField<Numbers, Op, Right>::executeVoid(Frame& frame) const {
    const WriteField& assignment = *assignment_;
    // The slot is read without the binding's kind test. A slot without an object, or an object
    // with a host, leaves this path, and the WriteField below deals with it.
    if (RuntimeValues::ObjectValue* object = RuntimeValues::asObject(frame.slot(receiver_.slot()));
        object != nullptr && !object->hasHost()) [[likely]] {
        RuntimeObjectState::Cell* cell = object->directCell(assignment.field(), frame.state(), assignment.fieldIndex());
        // The write's own direct test (FieldWriteNode) for a result of the kind.
        if (cell != nullptr && cell->isKnownEqual(Numbers::kind)) [[likely]] {
            // The field is read before the right operand runs, which keeps the left-to-right order
            // of the operator. For `c.n = c.n + 1` with 5 in the cell, `seen` is 5, `right` is 1
            // and the cell receives 6.
            const RuntimeObjectState::CellValue seen = cell->stored();
            // The right operand may be returned as a reference to this scratch value, so it has to
            // live until the result is computed.
            Value scratch;
            const Value& right = right_.evaluate(frame, scratch);
            // Presence is tested before the value is looked at. A right operand of another kind,
            // such as a Double beside an Integer field, goes to the WriteField instead of being
            // converted here.
            if (seen.present() && seen.value().kind() == Numbers::kind && right.kind() == Numbers::kind) [[likely]] {
                // The result is complete before store is called, so an operator that throws leaves
                // the cell with its old value.
                cell->store(RuntimeObjectState::CellValue::of(
                    operation_.numeric(Numbers::of(seen.value()), Numbers::of(right))));
                return Completion::Normal;
            }
        }
    }
    // Nothing has been observed yet: the direct read above only copied a cell,
    // and the right operand, if it ran, wrote nothing.
    return assignment.executeVoid(frame);
}

namespace {

// The object local `node` reads, or null.
const ExpressionNodes::ReadLocal* objectLocal(const ExpressionNode& node) {
    const auto* local = dynamic_cast<const ExpressionNodes::ReadLocal*>(&node);
    return local != nullptr && local->binding().kind() == SlotKind::Object ? local : nullptr;
}

// Whether `node` reads `field` (at `fieldIndex`) of the local `receiver`.
bool readsField(const ExpressionNode& node, const ExpressionNodes::ReadLocal& receiver,
                const RuntimeValues::FieldKey& field, std::size_t fieldIndex) {
    const auto* read = dynamic_cast<const ExpressionNodes::ReadField*>(&node);
    // Both the key and the index must match, because the update node reads and writes through a
    // single cell found with the assignment's field and index.
    if (read == nullptr || read->field() != field || read->fieldIndex() != fieldIndex) {
        return false;
    }
    const ExpressionNodes::ReadLocal* local = objectLocal(read->receiver());
    // Slots are compared, not objects: `a.n = b.n + 1` with `a` in slot 0 and `b` in slot 1 does
    // not match, even if both locals hold the same object at run time.
    return local != nullptr && local->binding().slot() == receiver.binding().slot();
}

// The operator's node in the numeric form of `Numbers`.
template <typename Numbers>
ExpressionPtr numericForm(BinaryOperator op, NodePosition position, ExpressionPtr left, ExpressionPtr right) {
    if constexpr (std::is_same_v<Numbers, ExpressionNodes::IntegerNumbers>) {
        return ExpressionNodes::makeIntegerBinary(op, std::move(position), std::move(left), std::move(right));
    } else {
        return ExpressionNodes::makeDoubleBinary(op, std::move(position), std::move(left), std::move(right));
    }
}

template <typename Numbers, BinaryOperator Op>
StatementPtr numericFieldWrite(NodePosition statement, ExpressionPtr receiver, NodePosition operation,
                               ExpressionPtr left, ExpressionPtr right, bool rightIsPlain,
                               RuntimeValues::FieldKey field, std::size_t fieldIndex) {
    // The switch over operators instantiates this template for non-arithmetic ones too. The
    // compile-time test keeps UpdateNumericField, whose static_assert would reject them, out of
    // those instances.
    if constexpr (ExpressionNodes::isArithmetic(Op)) {
        const ExpressionNodes::ReadLocal* local = objectLocal(*receiver);
        // These tests look into the nodes and so come before anything is moved. A right operand
        // that is not plain rules out the update node, as its fallback would repeat that operand's
        // effects.
        if (local == nullptr || !readsField(*left, *local, field, fieldIndex) || !rightIsPlain) {
            return std::make_unique<const WriteField>(
                statement, std::move(receiver),
                numericForm<Numbers>(Op, std::move(operation), std::move(left), std::move(right)),
                std::move(field), fieldIndex);
        }
        const FrameBinding binding = local->binding();
        // Moving the owning pointer below does not move the node itself, so this reference stays
        // valid once the assignment holds it.
        const ExpressionNode& rightNode = *right;
        const bool direct = ExpressionNodes::DirectIntegerOperand::isDirect(rightNode);
        // Built as a concrete NumericBinary and not through numericForm, because the update node
        // needs the exact type to call its numeric function on values already read.
        auto value = std::make_unique<const ExpressionNodes::NumericBinary<Numbers, Op>>(
            std::move(operation), std::move(left), std::move(right));
        const ExpressionNodes::NumericBinary<Numbers, Op>& computed = *value;
        // `statement` is passed without a move because the update node below takes the same
        // position.
        auto assignment = std::make_unique<const WriteField>(statement, std::move(receiver), std::move(value),
                                                             std::move(field), fieldIndex);
        // DirectIntegerOperand accepts only a local or a literal, as in `c.n + i`; a computed
        // right side such as `c.n + i * 2` is read through IntegerOperand.
        if (direct) {
            return std::make_unique<const UpdateNumericField<Numbers, Op, ExpressionNodes::DirectIntegerOperand>>(
                std::move(statement), binding, std::move(assignment), computed, rightNode);
        }
        return std::make_unique<const UpdateNumericField<Numbers, Op, ExpressionNodes::IntegerOperand>>(
            std::move(statement), binding, std::move(assignment), computed, rightNode);
    } else {
        internalFailure("operator without a numeric write: " + std::string(name(Op)));
    }
}

template <typename Numbers>
StatementPtr numericFieldWrite(BinaryOperator op, NodePosition statement, ExpressionPtr receiver,
                               NodePosition operation, ExpressionPtr left, ExpressionPtr right, bool rightIsPlain,
                               RuntimeValues::FieldKey field, std::size_t fieldIndex) {
// Each operator in the list becomes one case, which turns the run-time `op` into a template
// argument. The moves are safe to repeat in the text because only one case runs.
#define VESK_TRUFFLE_NUMERIC_FIELD_WRITE(kind, printed)                                                          \
    case BinaryOperator::kind:                                                                                   \
        return numericFieldWrite<Numbers, BinaryOperator::kind>(std::move(statement), std::move(receiver),       \
                                                                std::move(operation), std::move(left),           \
                                                                std::move(right), rightIsPlain, std::move(field), \
                                                                fieldIndex);
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_NUMERIC_FIELD_WRITE) }
#undef VESK_TRUFFLE_NUMERIC_FIELD_WRITE
    // Reached only when `op` holds a value outside the operator list, since each case returns or
    // fails.
    internalFailure("unknown binary operator");
}

}  // namespace

// `rightIsPlain` is the caller's promise that evaluating `right` writes nothing and may be
// repeated. `receiver` must not be null, as an arithmetic operator inspects it without a test.
StatementPtr makeNumericFieldWrite(FieldNumbers numbers, BinaryOperator op, NodePosition statement,
                                   ExpressionPtr receiver, NodePosition operation, ExpressionPtr left,
                                   ExpressionPtr right, bool rightIsPlain, RuntimeValues::FieldKey field,
                                   std::size_t fieldIndex) {
    switch (numbers) {
        case FieldNumbers::Integer:
            return numericFieldWrite<ExpressionNodes::IntegerNumbers>(op, std::move(statement), std::move(receiver),
                                                                      std::move(operation), std::move(left),
                                                                      std::move(right), rightIsPlain,
                                                                      std::move(field), fieldIndex);
        case FieldNumbers::Double:
            return numericFieldWrite<ExpressionNodes::DoubleNumbers>(op, std::move(statement), std::move(receiver),
                                                                     std::move(operation), std::move(left),
                                                                     std::move(right), rightIsPlain,
                                                                     std::move(field), fieldIndex);
    }
    internalFailure("unknown field numbers");
}

}  // namespace vesk::truffle::StatementNodes
