#include "truffle/nodes/indexed_read.hpp"

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;
using RuntimeValues::ValueKind;

template <ValueKind K>
ReadIndexed<K>::ReadIndexed(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                            ExpressionPtr index)
    : ExpressionNode(std::move(position)),
      operation_(base::requirePresent(std::move(operation), "operation")),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      index_(adopt(base::requirePresent(std::move(index), "index"))),
      receiverOperand_(*receiver_, !mayWriteLocals(*index_)),
      indexOperand_(*index_) {}

template <ValueKind K>
Value ReadIndexed<K>::execute(Frame& frame) const {
    Value receiverScratch;
    const Value& receiver = receiverOperand_.evaluate(frame, receiverScratch);
    Value indexScratch;
    const Value& index = indexOperand_.evaluate(frame, indexScratch);
    if (receiver.kind() == K && index.kind() == ValueKind::Integer) [[likely]] {
        const RuntimeValues::ValueArray& elements = receiver.as<RuntimeValues::SequenceValue<K>>().list().elements();
        // Unsigned: a negative index is outside too.
        if (const auto position = static_cast<std::uint32_t>(index.asInteger()); position < elements.size()) {
            return elements[position];
        }
    }
    return operate(frame, receiver, index);
}

template <ValueKind K>
Value ReadIndexed<K>::operate(Frame& frame, const Value& receiver, const Value& index) const {
    execution::ExecutionState& state = frame.state();
    return operation_->execute(IntrinsicCall{receiver, {&index, 1}, nullptr, &state.context(), this,
                                             &state.annotationExecution(), &state, frame.arguments().site});
}

template class ReadIndexed<ValueKind::Array>;
template class ReadIndexed<ValueKind::List>;

}  // namespace vesk::truffle::ExpressionNodes
