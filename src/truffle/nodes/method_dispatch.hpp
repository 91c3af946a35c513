#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/definition_id.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/type_argument_cache.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/objects/aggregate_info.hpp"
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
//
// The node remembers the targets it found on the first few guest layouts it
// met (see LayoutCache), so a call on an object of one of them skips the
// table probe, those it found in the builtin table for the first few types of
// other receivers (BuiltinCache: an opaque host value's, a string's), and
// the owner's type arguments it made for the first few receiver types
// (TypeArgumentCache), so a generic receiver's are made once.
class MethodDispatchNode final : public Node {
public:
    MethodDispatchNode(core::DefinitionId slot, RuntimeValues::BuiltinDispatchPtr builtinDispatch);
    MethodDispatchNode(const MethodDispatchNode&) = delete;
    MethodDispatchNode& operator=(const MethodDispatchNode&) = delete;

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

    // Finds the target and calls it; the caller holds `receiver` for the
    // whole call (a Vesk target's array shows it without a reference of its
    // own, see LentValue). An intrinsic runs with the receiver, the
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

    // The slot's targets on the guest layouts this node has met, so that a
    // call on one of them costs a few compares instead of a table probe.
    // Entries are filled once each and never replaced, so a reader on another
    // thread never sees one change; a site that meets more layouts than there
    // are entries probes the table for the rest. An entry holds its layout
    // weakly (a strong one could close a cycle through the layout's retained
    // views back to this node's tree) and is used only while that layout
    // lives: a freed layout's address may be reused by another one.
    class LayoutCache {
    public:
        LayoutCache() = default;
        LayoutCache(const LayoutCache&) = delete;
        LayoutCache& operator=(const LayoutCache&) = delete;

        // The target remembered for `layout`, or null.
        [[nodiscard]] const RuntimeValues::DispatchTarget* find(const RuntimeValues::AggregateInfo* layout) const noexcept {
            for (const Entry& entry : entries_) {
                if (entry.layout.load(std::memory_order_acquire) == layout && !entry.owner.expired()) {
                    return entry.target;
                }
            }
            return nullptr;
        }
        // Remembers `target` for `layout` when an entry is free.
        void add(const RuntimeValues::AggregateInfoPtr& layout, const RuntimeValues::DispatchTarget& target) noexcept;

    private:
        static constexpr std::size_t capacity = 4;

        struct Entry {
            // Published last (release), once `owner` and `target` are written.
            std::atomic<const RuntimeValues::AggregateInfo*> layout{nullptr};
            std::weak_ptr<const RuntimeValues::AggregateInfo> owner;
            const RuntimeValues::DispatchTarget* target = nullptr;
        };

        std::array<Entry, capacity> entries_;
        std::atomic<std::size_t> claimed_{0};  // entries handed to a writer
    };

    // The slot's targets in the builtin table for the run-time types of the
    // receivers this node has met, so that such a call costs a few compares
    // instead of two probes (the type's name hashed, then the slot). A key is
    // a run-time type, interned for the process and never reused, and the
    // table is the node's own and never changes, so an entry never goes
    // stale. Filled once each and never replaced, as LayoutCache.
    class BuiltinCache {
    public:
        BuiltinCache() = default;
        BuiltinCache(const BuiltinCache&) = delete;
        BuiltinCache& operator=(const BuiltinCache&) = delete;

        // The target remembered for `type`, or null.
        [[nodiscard]] const RuntimeValues::DispatchTarget* find(RuntimeValues::RuntimeType type) const noexcept {
            for (const Entry& entry : entries_) {
                if (entry.type.load(std::memory_order_acquire) == &type.type()) {
                    return entry.target;
                }
            }
            return nullptr;
        }
        // Remembers `target` for `type` when an entry is free.
        void add(RuntimeValues::RuntimeType type, const RuntimeValues::DispatchTarget& target) noexcept;

    private:
        static constexpr std::size_t capacity = 4;

        struct Entry {
            // Published last (release), once `target` is written.
            std::atomic<const core::CoreType*> type{nullptr};
            const RuntimeValues::DispatchTarget* target = nullptr;
        };

        std::array<Entry, capacity> entries_;
        std::atomic<std::size_t> claimed_{0};  // entries handed to a writer
    };

    [[nodiscard]] Lookup lookup(const RuntimeValues::Value& receiver, const execution::ExecutionState& state) const {
        if (const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(receiver)) [[likely]] {
            const RuntimeValues::AggregateInfoPtr& layout = object->info(state);
            if (const RuntimeValues::DispatchTarget* target = cache_.find(layout.get())) [[likely]] {
                return Lookup{*target, object};
            }
            return Lookup{objectTarget(layout), object};
        }
        return Lookup{valueTarget(receiver, state), nullptr};
    }
    // The table probes behind `lookup`: a guest layout's (remembered in the
    // cache), and that of any other value.
    [[nodiscard]] const RuntimeValues::DispatchTarget& objectTarget(const RuntimeValues::AggregateInfoPtr& layout) const;
    [[nodiscard]] const RuntimeValues::DispatchTarget& valueTarget(const RuntimeValues::Value& receiver,
                                                                   const execution::ExecutionState& state) const;
    // True when the call goes to the object's host instance instead of a Vesk target.
    [[nodiscard]] static bool hostDispatched(const Lookup& lookup) noexcept {
        return lookup.object != nullptr && lookup.object->hostDispatch() && lookup.object->hasHost();
    }
    [[nodiscard]] static std::size_t ownerTypeArgumentCount(const RuntimeValues::DispatchTarget::Callable& target,
                                                            const RuntimeValues::Value& receiver) {
        // A specialized target (every prepared program's) needs no run-time type.
        return target.specializedReceiverTypeArguments() ? target.receiverTypeArguments().size()
                                                         : receiverTypeArgumentCount(receiver);
    }
    [[nodiscard]] static std::size_t receiverTypeArgumentCount(const RuntimeValues::Value& receiver);
    static void writeOwnerTypeArguments(const RuntimeValues::DispatchTarget::Callable& target,
                                        RuntimeValues::RuntimeType receiverType, RuntimeValues::Value* out);
    // The same for `receiver`, remembered per receiver type.
    void writeOwnerTypeArguments(const RuntimeValues::DispatchTarget::Callable& target,
                                 const RuntimeValues::Value& receiver, RuntimeValues::Value* out) const;
    // Intrinsic and host targets, and host-dispatched objects.
    [[nodiscard]] RuntimeValues::Value callOther(execution::ExecutionState& state, const Lookup& lookup,
                                                 const RuntimeValues::Value& receiver,
                                                 std::span<const RuntimeValues::Value> arguments,
                                                 std::span<const RuntimeValues::Value> typeArguments,
                                                 const Node& site) const;

    const RuntimeValues::DispatchSlot slot_;
    const RuntimeValues::BuiltinDispatchPtr builtinDispatch_;
    mutable LayoutCache cache_;
    mutable BuiltinCache builtinTargets_;
    mutable TypeArgumentCache ownerTypes_;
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
        const LentValue lent(out[0], receiver);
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
