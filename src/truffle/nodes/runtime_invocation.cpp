/*
 * Turns a call of a closure into the arguments its target expects. Both entry points first settle
 * the receiver and then choose between two forms: a constructor target gets the receiver alone
 * plus separate construction arguments, and any other target gets one flat array.
 * prepareInvocation keeps the values in an object that can be run later, while invoke borrows
 * stack space for the length of the call. layoutLength sizes the buffer that layOut fills, so the
 * two must always cover the same parts.
 */
#include "truffle/nodes/runtime_invocation.hpp"

#include <numeric>

#include "base/failure.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::truffle::RuntimeInvocation {

using RuntimeValues::ClosureValue;
using RuntimeValues::Value;

namespace {

// The receiver and the call arguments of an invocation.
struct Receiver {
    // Borrowed from the closure or from the caller's arguments, so a Receiver must not outlive
    // them.
    const Value* receiver;  // null: none
    std::span<const Value> arguments;
};

Receiver receiverOf(const ClosureValue& closure, std::span<const Value> arguments) {
    if (closure.unbound()) {
        // The empty test comes first because reading arguments[0] of an empty span is undefined.
        if (arguments.empty() || RuntimeValues::asObject(arguments[0]) == nullptr) {
            throw base::ArgumentError("unbound method requires an object receiver");
        }
        // The receiver is taken out of the arguments: (object, 1, 2) leaves 1 and 2.
        return Receiver{&arguments[0], arguments.subspan(1)};
    }
    // An empty receiver becomes a null pointer, so the ordinary layout gives it no position at
    // all.
    return Receiver{closure.receiver().isEmpty() ? nullptr : &closure.receiver(), arguments};
}

// The declared parameters when the target is a constructor's root.
const core::CoreConstructorParameters* constructorOf(const ClosureValue& closure) {
    // A closure without a source declaration takes the ordinary layout, whatever its target is.
    if (!closure.sourceDeclaration().has_value()) {
        return nullptr;
    }
    const auto* root = dynamic_cast<const FunctionRootNode*>(&closure.target());
    return root != nullptr && root->constructor().has_value() ? &*root->constructor() : nullptr;
}

ConstructionArguments constructionOf(const ClosureValue& closure, const core::CoreConstructorParameters& declared,
                                     std::span<const Value> arguments) {
    // Receiver type arguments come before the reified ones, the same order as in the ordinary
    // layout.
    std::vector<Value> typeArguments(closure.receiverTypeArguments().begin(), closure.receiverTypeArguments().end());
    typeArguments.insert(typeArguments.end(), closure.reifiedArguments().begin(), closure.reifiedArguments().end());
    // Argument i supplies parameter i, so three arguments get the indexes 0, 1, 2.
    std::vector<std::int32_t> indexes(arguments.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    return ConstructionArguments::supplied(declared.count(), indexes, arguments, typeArguments);
}

// A receiver, 2 captures, 3 arguments and 1 receiver type argument give 1 + 2 + 3 + 1 = 7. The
// execution state is not counted, because CallArguments carries it separately.
std::size_t layoutLength(const ClosureValue& closure, const Receiver& receiver) {
    return (receiver.receiver != nullptr ? 1 : 0) + closure.captures().size() + receiver.arguments.size() +
           closure.receiverTypeArguments().size() + closure.reifiedArguments().size();
}

// Writes the ordinary layout into `out`, which has room for layoutLength values.
void layOut(const ClosureValue& closure, const Receiver& receiver, Value* out) {
    if (receiver.receiver != nullptr) {
        *out++ = *receiver.receiver;
    }
    // Each copy returns the next free position, so the order of these statements is the layout
    // itself.
    out = std::copy(closure.captures().begin(), closure.captures().end(), out);
    out = std::copy(receiver.arguments.begin(), receiver.arguments.end(), out);
    out = std::copy(closure.receiverTypeArguments().begin(), closure.receiverTypeArguments().end(), out);
    std::copy(closure.reifiedArguments().begin(), closure.reifiedArguments().end(), out);
}

}  // namespace

PreparedInvocation::PreparedInvocation(CallTargetPtr target, execution::ExecutionState& state, std::vector<Value> values,
                                       std::optional<ConstructionArguments> construction)
    : target_(base::requirePresent(std::move(target), "target")),
      state_(&state),
      values_(std::move(values)),
      construction_(std::move(construction)) {}

// The result points into this object's values and construction arguments, so the object must stay
// alive and in place while it is used.
CallArguments PreparedInvocation::arguments() const noexcept {
    return CallArguments{state_, values_, construction_.has_value() ? &*construction_ : nullptr};
}

PreparedInvocation prepareInvocation(execution::ExecutionState& state, const ClosureValue& closure,
                                     std::span<const Value> arguments) {
    const Receiver receiver = receiverOf(closure, arguments);
    if (const core::CoreConstructorParameters* declared = constructorOf(closure)) {
        // A constructor target without a receiver still gets one value, a default one, so its
        // single position is filled.
        const Value object = receiver.receiver != nullptr ? *receiver.receiver : Value();
        return PreparedInvocation(closure.targetPointer(), state, {object},
                                  constructionOf(closure, *declared, receiver.arguments));
    }
    // Sized rather than reserved, because layOut assigns to existing elements.
    std::vector<Value> values(layoutLength(closure, receiver));
    layOut(closure, receiver, values.data());
    return PreparedInvocation(closure.targetPointer(), state, std::move(values), std::nullopt);
}

Value invoke(execution::ExecutionState& state, const ClosureValue& closure, std::span<const Value> arguments,
             const Node* site) {
    const Receiver receiver = receiverOf(closure, arguments);
    if (const core::CoreConstructorParameters* declared = constructorOf(closure)) {
        const Value object = receiver.receiver != nullptr ? *receiver.receiver : Value();
        // Kept in a local because CallArguments holds only its address, which has to stay valid
        // until the call returns.
        const ConstructionArguments construction = constructionOf(closure, *declared, receiver.arguments);
        return closure.target().call(CallArguments{&state, {&object, 1}, &construction, site});
    }
    // Released on leaving the function, also by an exception, and after the call has produced its
    // result.
    const ValueStack::Allocation values(layoutLength(closure, receiver));
    layOut(closure, receiver, values.data());
    return closure.target().call(CallArguments{&state, {values.data(), values.size()}, nullptr, site});
}

}  // namespace vesk::truffle::RuntimeInvocation
