#include "truffle/nodes/element_store.hpp"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/failure.hpp"
#include "truffle/nodes/direct_operand.hpp"
#include "truffle/nodes/integer_nodes.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/nodes/store_arguments.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle::StatementNodes {

using ExpressionNodes::ComputedOperand;
using ExpressionNodes::DirectIntegerOperand;
using ExpressionNodes::ElementIntegerOperand;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

template <ValueKind K, typename Receiver, typename Index, typename Stored>
StoreElement<K, Receiver, Index, Stored>::StoreElement(NodePosition position, IntrinsicOperationPtr operation,
                                                       ExpressionPtr receiver, ExpressionPtr index,
                                                       ExpressionPtr value)
    : StatementNode(std::move(position)),
      operation_(base::requirePresent(std::move(operation), "operation")),
      function_(operation_->function()),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      index_(adopt(base::requirePresent(std::move(index), "index"))),
      value_(adopt(base::requirePresent(std::move(value), "value"))),
      receiverOperand_(*receiver_, true),
      indexOperand_(*index_, true),
      valueOperand_(*value_, true) {}

template <ValueKind K, typename Receiver, typename Index, typename Stored>
Completion StoreElement<K, Receiver, Index, Stored>::executeVoid(Frame& frame) const {
    Value receiverScratch;
    const Value& receiver = receiverOperand_.evaluate(frame, receiverScratch);
    Value indexScratch;
    const Value& index = indexOperand_.evaluate(frame, indexScratch);
    Value valueScratch;
    const Value& value = valueOperand_.evaluate(frame, valueScratch);
    // The kinds and the observer test here, the transaction, bounds and plain
    // element tests in the list: one predictable branch. Unsigned: a negative
    // index is outside too.
    if (receiver.kind() == K && index.kind() == ValueKind::Integer && !value.isHeap() &&
        receiver.as<RuntimeValues::ContainerValue>().observations() == nullptr &&
        receiver.as<RuntimeValues::ListBackedValue>().list().storePlain(static_cast<std::uint32_t>(index.asInteger()),
                                                                        value)) [[likely]] {
        return Completion::Normal;
    }
    operate(frame, receiver, index, indexScratch, value, valueScratch);
    return Completion::Normal;
}

template <ValueKind K, typename Receiver, typename Index, typename Stored>
void StoreElement<K, Receiver, Index, Stored>::operate(Frame& frame, const Value& receiver, const Value& index,
                                                       Value& indexScratch, const Value& value,
                                                       Value& valueScratch) const {
    // An element read in place lives in a sequence the store may change (the
    // same one, at the same index): the operation gets a reference of its own,
    // as the read node hands it one.
    if constexpr (std::is_same_v<Stored, ElementIntegerOperand>) {
        if (&value != &valueScratch) {
            valueScratch = value;
        }
    }
    // Through the locals' bindings: a slot that holds another kind than its own fails as a slot read.
    StoreArguments arguments{{indexOperand_.checked(frame, index), indexScratch},
                             {valueOperand_.checked(frame, value), valueScratch}};
    runStore(*operation_, function_, *this, frame, receiverOperand_.checked(frame, receiver), arguments);
}

namespace {

// A local the stored value is read from in place: a Double or Float local is
// read boxed afresh instead (a NaN of its own, as every read of it gives).
bool storedDirectly(const ExpressionNode& value) {
    if (const auto* local = dynamic_cast<const ExpressionNodes::ReadLocal*>(&value)) {
        return !local->binding().boxesFreshly();
    }
    return DirectIntegerOperand::isDirect(value);
}

}  // namespace

template <ValueKind K>
StatementPtr storeElement(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                          ExpressionPtr index, ExpressionPtr value) {
    if (base::requirePresent(operation, "operation")->argumentUse() != ArgumentUse::Read) {
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(std::move(index));
        arguments.push_back(std::move(value));
        return std::make_unique<const IntrinsicWrite>(std::move(position), std::move(operation), std::move(receiver),
                                                      std::move(arguments));
    }
    // A read in place must not change before the store: nothing after it may write a local.
    const bool receiverDirect =
        DirectIntegerOperand::isDirect(*receiver) && !mayWriteLocals(*index) && !mayWriteLocals(*value);
    const bool indexDirect = DirectIntegerOperand::isDirect(*index) && !mayWriteLocals(*value);
    const bool valueDirect = storedDirectly(*value);
    const bool valueElement = ElementIntegerOperand::serves(*value, true);
    const auto make = [&]<typename Receiver, typename Index, typename Stored>() -> StatementPtr {
        return std::make_unique<const StoreElement<K, Receiver, Index, Stored>>(
            std::move(position), std::move(operation), std::move(receiver), std::move(index), std::move(value));
    };
    const auto withStored = [&]<typename Receiver, typename Index>() {
        if (valueDirect) {
            return make.template operator()<Receiver, Index, DirectIntegerOperand>();
        }
        if (valueElement) {
            return make.template operator()<Receiver, Index, ElementIntegerOperand>();
        }
        return make.template operator()<Receiver, Index, ComputedOperand>();
    };
    const auto withIndex = [&]<typename Receiver>() {
        return indexDirect ? withStored.template operator()<Receiver, DirectIntegerOperand>()
                           : withStored.template operator()<Receiver, ComputedOperand>();
    };
    return receiverDirect ? withIndex.template operator()<DirectIntegerOperand>()
                          : withIndex.template operator()<ComputedOperand>();
}

template StatementPtr storeElement<ValueKind::Array>(NodePosition, IntrinsicOperationPtr, ExpressionPtr, ExpressionPtr,
                                                     ExpressionPtr);
template StatementPtr storeElement<ValueKind::List>(NodePosition, IntrinsicOperationPtr, ExpressionPtr, ExpressionPtr,
                                                    ExpressionPtr);

}  // namespace vesk::truffle::StatementNodes
