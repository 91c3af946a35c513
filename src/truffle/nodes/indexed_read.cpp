/*
 * Reads one element of an array or a list. The operands are evaluated receiver first, then index,
 * and elementOf either finds the element or answers null, which sends the values already read to
 * the intrinsic operation. The readIndexed factory picks the operand form once, when the tree is
 * built, and DirectElementRead::of later recognizes the direct form so that other nodes can read
 * the element without executing this one.
 */
#include "truffle/nodes/indexed_read.hpp"

#include <type_traits>

#include "base/failure.hpp"
#include "execution/execution_state.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;
using RuntimeValues::ValueKind;

// The receiver may be read in place only when the index cannot write locals; otherwise an index
// that reassigns the receiver's local would change which sequence is read. Nothing is evaluated
// after the index, so it may always be read in place.
template <ValueKind K, typename Read>
ReadIndexed<K, Read>::ReadIndexed(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                                  ExpressionPtr index)
    : ExpressionNode(std::move(position)),
      operation_(base::requirePresent(std::move(operation), "operation")),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      index_(adopt(base::requirePresent(std::move(index), "index"))),
      receiverOperand_(*receiver_, !mayWriteLocals(*index_)),
      indexOperand_(*index_, true) {}

template <ValueKind K, typename Read>
Value ReadIndexed<K, Read>::execute(Frame& frame) const {
    // The operand references may point into these scratch values, so both must live until the
    // element is returned or operate is done.
    Value receiverScratch;
    const Value& receiver = receiverOperand_.evaluate(frame, receiverScratch);
    Value indexScratch;
    const Value& index = indexOperand_.evaluate(frame, indexScratch);
    if (const Value* element = elementOf(K, receiver, index)) [[likely]] {
        return *element;
    }
    // One call with what was read: the common path saves no registers for it.
    return operate(frame, receiver, index);
}

template <ValueKind K, typename Read>
Value ReadIndexed<K, Read>::operate(Frame& frame, const Value& receiverRead, const Value& indexRead) const {
    if constexpr (std::is_same_v<Read, DirectIntegerOperand>) {
        // Through the locals' bindings: a slot that holds another kind than its own fails as a slot read.
        return call(frame, receiverOperand_.checked(frame, receiverRead), indexOperand_.checked(frame, indexRead));
    } else {
        return call(frame, receiverRead, indexRead);
    }
}

template <ValueKind K, typename Read>
Value ReadIndexed<K, Read>::call(Frame& frame, const Value& receiver, const Value& index) const {
    execution::ExecutionState& state = frame.state();
    // The index is passed as a span of one over the caller's value, so it is valid only during
    // this call.
    return operation_->execute(IntrinsicCall{receiver, {&index, 1}, nullptr, &state.context(), this,
                                             &state.annotationExecution(), &state, frame.arguments().site});
}

template <ValueKind K>
ExpressionPtr readIndexed(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                          ExpressionPtr index) {
    // Both operands must be direct; `a[i + 1]` takes the general form even though `a` is a local.
    if (DirectIntegerOperand::isDirect(*receiver) && DirectIntegerOperand::isDirect(*index)) {
        return std::make_unique<const ReadIndexed<K, DirectIntegerOperand>>(std::move(position), std::move(operation),
                                                                            std::move(receiver), std::move(index));
    }
    return std::make_unique<const ReadIndexed<K>>(std::move(position), std::move(operation), std::move(receiver),
                                                  std::move(index));
}

namespace {

template <ValueKind K>
std::optional<DirectElementRead> directElementRead(const ExpressionNode& node) {
    // The general form does not match here, even for the same K, because the operand type is part
    // of the node's class.
    if (const auto* read = dynamic_cast<const ReadIndexed<K, DirectIntegerOperand>*>(&node)) {
        return DirectElementRead(K, read->receiver(), read->index());
    }
    return std::nullopt;
}

}  // namespace

std::optional<DirectElementRead> DirectElementRead::of(const ExpressionNode& node) {
    if (auto read = directElementRead<ValueKind::List>(node)) {
        return read;
    }
    return directElementRead<ValueKind::Array>(node);
}

// The template bodies are visible only here, so these two kinds are the ones other sources can
// link against.
template ExpressionPtr readIndexed<ValueKind::Array>(NodePosition, IntrinsicOperationPtr, ExpressionPtr, ExpressionPtr);
template ExpressionPtr readIndexed<ValueKind::List>(NodePosition, IntrinsicOperationPtr, ExpressionPtr, ExpressionPtr);

}  // namespace vesk::truffle::ExpressionNodes
