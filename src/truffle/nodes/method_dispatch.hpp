#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/definition_id.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/objects/dispatch_target.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle {

// A call that names its method by dispatch slot (the declared method's or
// requirement's definition): the slot is looked up on the receiver, in the
// method table of a guest object's type or in the builtin table for builtin
// values, and the target found is called. Immutable; the builtin table is the
// program's, shared by every dispatch node of the tree.
//
// A dispatched Vesk method receives [state, receiver, arguments, the owner's
// type arguments, the method's type arguments], the owner's type arguments
// derived from the receiver's run-time type (ownerTypeArguments).
class MethodDispatchNode final : public Node {
public:
    MethodDispatchNode(core::DefinitionId slot, RuntimeValues::BuiltinDispatchPtr builtinDispatch);

    [[nodiscard]] const core::DefinitionId& slot() const noexcept { return slot_.definition(); }
    [[nodiscard]] const RuntimeValues::BuiltinDispatch& builtinDispatch() const noexcept { return *builtinDispatch_; }

    // The slot's target on `receiver`: a guest object's type table (one
    // probe), else the table of the value's builtin type (two; a value
    // without one fails "interface receiver has no builtin type"). The state
    // error "verified method dispatch slot is absent" when there is none.
    [[nodiscard]] const RuntimeValues::DispatchTarget& target(const RuntimeValues::Value& receiver,
                                                              const execution::ExecutionState& state) const {
        return lookup(receiver, state).target;
    }

    // Finds the target and calls it. An intrinsic runs with the receiver, the
    // arguments, the run's context and `site` as its failure location; a Vesk
    // method is called with one array of exactly its length. Host methods,
    // and objects whose calls go to their host instance, go through the run's
    // host side (`HostApplicationCalls`) with the receiver's host object.
    [[nodiscard]] RuntimeValues::Value execute(execution::ExecutionState& state, const RuntimeValues::Value& receiver,
                                               std::span<const RuntimeValues::Value> arguments,
                                               std::span<const RuntimeValues::Value> typeArguments,
                                               const Node& site) const;

    // The same with arguments written in place by `arguments` (count(),
    // typeCount(), writeArguments(out), writeTypeArguments(out); `out` holds
    // that many empty values): the dispatched call evaluates its argument
    // nodes straight into the callee's array. The target is found first, so
    // a receiver without the slot fails before any argument is evaluated.
    template <typename Arguments>
    [[nodiscard]] RuntimeValues::Value execute(execution::ExecutionState& state, const RuntimeValues::Value& receiver,
                                               const Arguments& arguments, const Node& site) const;

    // The owner's type arguments as type values: each template of the target
    // with the receiver type's arguments in place of its type parameters
    // (when specialized), else the receiver type's arguments themselves
    // (none when the receiver's type is not a declared type).
    [[nodiscard]] static std::vector<RuntimeValues::Value> ownerTypeArguments(
        const RuntimeValues::DispatchTarget::Callable& target, RuntimeValues::RuntimeType receiverType);

private:
    struct Lookup {
        const RuntimeValues::DispatchTarget& target;
        const RuntimeValues::ObjectValue* object;  // the receiver as a guest object, or null
    };

    [[nodiscard]] Lookup lookup(const RuntimeValues::Value& receiver, const execution::ExecutionState& state) const;
    // True when the call goes to the object's host instance instead of a Vesk target.
    [[nodiscard]] static bool hostDispatched(const Lookup& lookup);
    [[nodiscard]] static std::size_t ownerTypeArgumentCount(const RuntimeValues::DispatchTarget::Callable& target,
                                                            const RuntimeValues::Value& receiver);
    static void writeOwnerTypeArguments(const RuntimeValues::DispatchTarget::Callable& target,
                                        RuntimeValues::RuntimeType receiverType, RuntimeValues::Value* out);
    static void writeOwnerTypeArguments(const RuntimeValues::DispatchTarget::Callable& target,
                                        const RuntimeValues::Value& receiver, RuntimeValues::Value* out);
    // Intrinsic and host targets, and host-dispatched objects.
    [[nodiscard]] RuntimeValues::Value callOther(execution::ExecutionState& state, const Lookup& lookup,
                                                 const RuntimeValues::Value& receiver,
                                                 std::span<const RuntimeValues::Value> arguments,
                                                 std::span<const RuntimeValues::Value> typeArguments,
                                                 const Node& site) const;

    const RuntimeValues::DispatchSlot slot_;
    const RuntimeValues::BuiltinDispatchPtr builtinDispatch_;
};

template <typename Arguments>
RuntimeValues::Value MethodDispatchNode::execute(execution::ExecutionState& state, const RuntimeValues::Value& receiver,
                                                 const Arguments& arguments, const Node& site) const {
    using RuntimeValues::DispatchTarget;
    const Lookup found = lookup(receiver, state);
    const std::size_t count = arguments.count();
    const std::size_t typeCount = arguments.typeCount();
    if (found.target.kind() == DispatchTarget::Kind::Callable && !hostDispatched(found)) [[likely]] {
        const auto& callable = static_cast<const DispatchTarget::Callable&>(found.target);
        const std::size_t owners = ownerTypeArgumentCount(callable, receiver);
        ArgumentValues values(1 + count + owners + typeCount);
        RuntimeValues::Value* out = values.data();
        out[0] = receiver;
        arguments.writeArguments(out + 1);
        if (owners != 0) {
            writeOwnerTypeArguments(callable, receiver, out + 1 + count);
        }
        if (typeCount != 0) {
            arguments.writeTypeArguments(out + 1 + count + owners);
        }
        return callable.target().target().call(CallArguments{&state, {out, values.size()}, nullptr, &site});
    }
    ArgumentValues values(count);
    arguments.writeArguments(values.data());
    ArgumentValues types(typeCount);
    arguments.writeTypeArguments(types.data());
    return callOther(state, found, receiver, {values.data(), count}, {types.data(), typeCount}, site);
}

}  // namespace vesk::truffle
