#include "truffle/nodes/field_update.hpp"

#include <string>

#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::truffle::StatementNodes {

using ExpressionNodes::BinaryOperator;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

template <BinaryOperator Op>
UpdateIntegerField<Op>::UpdateIntegerField(NodePosition position, FrameBinding receiver, NodePtr<WriteField> assignment,
                                           const Operation& operation, const ExpressionNode& right)
    : StatementNode(std::move(position)),
      receiver_(receiver),
      assignment_(adopt(std::move(assignment))),
      operation_(operation),
      right_(right, true) {
    static_assert(ExpressionNodes::isArithmetic(Op));
}

template <BinaryOperator Op>
Completion UpdateIntegerField<Op>::executeVoid(Frame& frame) const {
    const WriteField& assignment = *assignment_;
    if (RuntimeValues::ObjectValue* object = RuntimeValues::asObject(frame.slot(receiver_.slot()));
        object != nullptr && !object->hasHost()) [[likely]] {
        RuntimeObjectState::Cell* cell = object->directCell(assignment.field(), frame.state(), assignment.fieldIndex());
        // The write's own direct test (FieldWriteNode) for an Integer result.
        if (cell != nullptr && cell->isKnownEqual(ValueKind::Integer)) [[likely]] {
            const RuntimeObjectState::CellValue seen = cell->stored();
            Value scratch;
            const Value& right = right_.evaluate(frame, scratch);
            if (seen.present() && seen.value().kind() == ValueKind::Integer && right.kind() == ValueKind::Integer)
                [[likely]] {
                cell->store(RuntimeObjectState::CellValue::of(
                    operation_.integral(seen.value().asInteger(), right.asInteger())));
                return Completion::Normal;
            }
        }
    }
    // Nothing has been observed yet: the direct read above only copied a cell.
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
    if (read == nullptr || read->field() != field || read->fieldIndex() != fieldIndex) {
        return false;
    }
    const ExpressionNodes::ReadLocal* local = objectLocal(read->receiver());
    return local != nullptr && local->binding().slot() == receiver.binding().slot();
}

template <BinaryOperator Op>
StatementPtr integerFieldWrite(NodePosition statement, ExpressionPtr receiver, NodePosition operation,
                               ExpressionPtr left, ExpressionPtr right, RuntimeValues::FieldKey field,
                               std::size_t fieldIndex) {
    if constexpr (ExpressionNodes::isArithmetic(Op)) {
        const ExpressionNodes::ReadLocal* local = objectLocal(*receiver);
        if (local == nullptr || !readsField(*left, *local, field, fieldIndex) ||
            !ExpressionNodes::DirectIntegerOperand::isDirect(*right)) {
            return std::make_unique<const WriteField>(
                statement, std::move(receiver),
                ExpressionNodes::makeIntegerBinary(Op, std::move(operation), std::move(left), std::move(right)),
                std::move(field), fieldIndex);
        }
        const FrameBinding binding = local->binding();
        const ExpressionNode& rightNode = *right;
        auto value = std::make_unique<const ExpressionNodes::IntegerBinary<Op>>(std::move(operation), std::move(left),
                                                                                std::move(right));
        const ExpressionNodes::IntegerBinary<Op>& computed = *value;
        auto assignment = std::make_unique<const WriteField>(statement, std::move(receiver), std::move(value),
                                                             std::move(field), fieldIndex);
        return std::make_unique<const UpdateIntegerField<Op>>(std::move(statement), binding, std::move(assignment),
                                                              computed, rightNode);
    } else {
        internalFailure("operator without an Integer write: " + std::string(name(Op)));
    }
}

}  // namespace

#define VESK_TRUFFLE_INTEGER_FIELD_WRITE(kind, printed)                                                         \
    case BinaryOperator::kind:                                                                                  \
        return integerFieldWrite<BinaryOperator::kind>(std::move(statement), std::move(receiver),               \
                                                       std::move(operation), std::move(left), std::move(right), \
                                                       std::move(field), fieldIndex);

StatementPtr makeIntegerFieldWrite(BinaryOperator op, NodePosition statement, ExpressionPtr receiver,
                                   NodePosition operation, ExpressionPtr left, ExpressionPtr right,
                                   RuntimeValues::FieldKey field, std::size_t fieldIndex) {
    switch (op) { VESK_TRUFFLE_BINARY_OPERATORS(VESK_TRUFFLE_INTEGER_FIELD_WRITE) }
    internalFailure("unknown binary operator");
}

#undef VESK_TRUFFLE_INTEGER_FIELD_WRITE

}  // namespace vesk::truffle::StatementNodes
