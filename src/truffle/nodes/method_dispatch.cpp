#include "truffle/nodes/method_dispatch.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/host_application.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/host_object_info.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

using RuntimeValues::DispatchTarget;
using RuntimeValues::Value;

namespace {

[[noreturn]] void slotAbsent() { throw base::StateError("verified method dispatch slot is absent"); }

// The host object a host method runs on: an opaque value's, a guest object's
// attached instance; any other receiver is no host object.
const HostApplicationInstance& hostReceiver(const Value& receiver, const RuntimeValues::ObjectValue* object) {
    const RuntimeValues::HostObject* host = nullptr;
    if (object != nullptr) {
        host = object->host().get();
        if (host == nullptr) {
            throw base::StateError("managed method receiver has no host instance");
        }
    } else if (receiver.kind() == RuntimeValues::ValueKind::Opaque) {
        host = receiver.as<RuntimeValues::OpaqueValue>().value().get();
    } else if (receiver.kind() == RuntimeValues::ValueKind::OpaqueResource) {
        host = receiver.as<RuntimeValues::OpaqueResource>().hostValue().get();
    }
    const auto* instance = dynamic_cast<const HostApplicationInstance*>(host);
    if (instance == nullptr) {
        throw base::StateError("managed method receiver has no host instance");
    }
    return *instance;
}

// The method table that serves an opaque value of a declared type of the
// program (`Bytes` over its host sequence): its host information's layout,
// else the program's layout of that type; null when neither has one.
template <typename Host>
const RuntimeValues::AggregateInfoPtr& hostLayout(const Host& host, const execution::ExecutionState& state) {
    static const RuntimeValues::AggregateInfoPtr none;
    if (host.hostInfo() != nullptr && host.hostInfo()->layout() != nullptr) {
        return host.hostInfo()->layout();
    }
    const auto* factory = dynamic_cast<const GuestValueFactory*>(&state.values());
    return factory == nullptr ? none : factory->findLayout(host.type().type());
}

// The layout whose methods serve an opaque value or resource of a declared type.
const RuntimeValues::AggregateInfoPtr& opaqueLayout(const Value& receiver, const execution::ExecutionState& state) {
    return receiver.kind() == RuntimeValues::ValueKind::Opaque
               ? hostLayout(receiver.as<RuntimeValues::OpaqueValue>(), state)
               : hostLayout(receiver.as<RuntimeValues::OpaqueResource>(), state);
}

// The type arguments of a receiver's run-time type: those of a declared type, else none.
const std::vector<core::CoreTypePtr>& typeArgumentsOf(RuntimeValues::RuntimeType type) {
    static const std::vector<core::CoreTypePtr> none;
    return type->is<core::CoreType::Declared>() ? type->as<core::CoreType::Declared>().arguments() : none;
}

// An entry of a site's cache of `capacity` entries for one writer to fill;
// none when all are handed out. A full cache is the common case of a site
// that keeps missing: it answers with a load, not a write other threads
// would contend for.
std::optional<std::size_t> claimEntry(std::atomic<std::size_t>& claimed, std::size_t capacity) noexcept {
    if (claimed.load(std::memory_order_relaxed) >= capacity) {
        return std::nullopt;
    }
    const std::size_t index = claimed.fetch_add(1, std::memory_order_relaxed);
    return index < capacity ? std::optional<std::size_t>(index) : std::nullopt;
}

// Arguments already evaluated, copied into the callee's array.
struct SpanArguments {
    std::span<const Value> arguments;
    std::span<const Value> typeArguments;

    [[nodiscard]] std::size_t count() const noexcept { return arguments.size(); }
    [[nodiscard]] std::size_t typeCount() const noexcept { return typeArguments.size(); }
    void writeArguments(Value* out) const { std::copy(arguments.begin(), arguments.end(), out); }
    void writeTypeArguments(Value* out) const { std::copy(typeArguments.begin(), typeArguments.end(), out); }
};

}  // namespace

MethodDispatchNode::MethodDispatchNode(core::DefinitionId slot, RuntimeValues::BuiltinDispatchPtr builtinDispatch)
    : slot_(slot), builtinDispatch_(base::requirePresent(std::move(builtinDispatch), "builtinDispatch")) {}

void MethodDispatchNode::LayoutCache::add(const RuntimeValues::AggregateInfoPtr& layout,
                                          const DispatchTarget& target) noexcept {
    const std::optional<std::size_t> index = claimEntry(claimed_, capacity);
    if (!index) {
        return;
    }
    Entry& entry = entries_[*index];
    entry.owner = layout;
    entry.target = &target;
    entry.layout.store(layout.get(), std::memory_order_release);
}

void MethodDispatchNode::BuiltinCache::add(RuntimeValues::RuntimeType type, const DispatchTarget& target) noexcept {
    const std::optional<std::size_t> index = claimEntry(claimed_, capacity);
    if (!index) {
        return;
    }
    Entry& entry = entries_[*index];
    entry.target = &target;
    entry.type.store(&type.type(), std::memory_order_release);
}

const DispatchTarget& MethodDispatchNode::objectTarget(const RuntimeValues::AggregateInfoPtr& layout) const {
    const DispatchTarget* target = layout->dispatchTarget(slot_);
    if (target == nullptr) {
        slotAbsent();
    }
    cache_.add(layout, *target);
    return *target;
}

const DispatchTarget& MethodDispatchNode::valueTarget(const Value& receiver,
                                                      const execution::ExecutionState& state) const {
    const RuntimeValues::RuntimeType type = RuntimeValues::runtimeType(receiver);
    if (const DispatchTarget* known = builtinTargets_.find(type)) [[likely]] {
        return *known;
    }
    // An opaque value or resource of a declared type has no builtin table:
    // its type's methods serve it, found in the run's layout of the type and
    // remembered per layout, as a guest object's are.
    const bool host = receiver.kind() == RuntimeValues::ValueKind::Opaque ||
                      receiver.kind() == RuntimeValues::ValueKind::OpaqueResource;
    if (host && type.builtinId() == nullptr) {
        if (const RuntimeValues::AggregateInfoPtr& layout = opaqueLayout(receiver, state)) {
            const DispatchTarget* known = cache_.find(layout.get());
            return known != nullptr ? *known : objectTarget(layout);
        }
    }
    const auto table = builtinDispatch_->find(RuntimeValues::builtinType(receiver).value());
    if (table == builtinDispatch_->end()) {
        slotAbsent();
    }
    const auto entry = table->second.find(slot_);
    if (entry == table->second.end()) {
        slotAbsent();
    }
    builtinTargets_.add(type, *entry->second);
    return *entry->second;
}

Value MethodDispatchNode::execute(execution::ExecutionState& state, const Value& receiver,
                                  std::span<const Value> arguments, std::span<const Value> typeArguments,
                                  const Node& site) const {
    return execute(state, receiver, SpanArguments{arguments, typeArguments}, site);
}

std::size_t MethodDispatchNode::receiverTypeArgumentCount(const Value& receiver) {
    return typeArgumentsOf(RuntimeValues::runtimeType(receiver)).size();
}

void MethodDispatchNode::writeOwnerTypeArguments(const DispatchTarget::Callable& target,
                                                 RuntimeValues::RuntimeType receiverType, Value* out) {
    const std::vector<core::CoreTypePtr>& actual = typeArgumentsOf(receiverType);
    if (!target.specializedReceiverTypeArguments()) {
        std::transform(actual.begin(), actual.end(), out, [](const auto& type) { return TypeValues::of(type); });
        return;
    }
    // A parameter the receiver does not bind fails the substitution ("type parameter substitution").
    const core::CoreType::Substitutions substitution = [&actual](std::int32_t index) -> core::CoreTypePtr {
        return index >= 0 && static_cast<std::size_t>(index) < actual.size() ? actual[static_cast<std::size_t>(index)]
                                                                               : nullptr;
    };
    for (const core::CoreTypePtr& template_ : target.receiverTypeArguments()) {
        *out++ = TypeValues::of(template_->substitute(substitution));
    }
}

void MethodDispatchNode::writeOwnerTypeArguments(const DispatchTarget::Callable& target, const Value& receiver,
                                                 Value* out) const {
    const RuntimeValues::RuntimeType receiverType = RuntimeValues::runtimeType(receiver);
    // Unspecialized values depend on the receiver type alone.
    const std::span<const core::CoreTypePtr> templates =
        target.specializedReceiverTypeArguments() ? std::span<const core::CoreTypePtr>(target.receiverTypeArguments())
                                                  : std::span<const core::CoreTypePtr>();
    if (const std::vector<Value>* known = ownerTypes_.find(receiverType, templates)) [[likely]] {
        std::copy(known->begin(), known->end(), out);
        return;
    }
    std::vector<Value> made = ownerTypeArguments(target, receiverType);
    std::copy(made.begin(), made.end(), out);
    ownerTypes_.add(receiverType, templates, std::move(made));
}

std::vector<Value> MethodDispatchNode::ownerTypeArguments(const DispatchTarget::Callable& target,
                                                          RuntimeValues::RuntimeType receiverType) {
    std::vector<Value> owners(target.specializedReceiverTypeArguments() ? target.receiverTypeArguments().size()
                                                                        : typeArgumentsOf(receiverType).size());
    writeOwnerTypeArguments(target, receiverType, owners.data());
    return owners;
}

Value MethodDispatchNode::callOther(execution::ExecutionState& state, const Lookup& lookup, const Value& receiver,
                                    std::span<const Value> arguments, std::span<const Value> typeArguments,
                                    const Node& site) const {
    switch (lookup.target.kind()) {
        case DispatchTarget::Kind::Intrinsic:
            return lookup.target.as<DispatchTarget::Intrinsic>().operation().execute(
                IntrinsicCall{receiver, arguments, nullptr, &state.context(), &site, nullptr, nullptr});
        case DispatchTarget::Kind::HostMethod: {
            if (receiver.isEmpty()) {
                throw base::MissingValueError("receiver");
            }
            const HostApplicationInstance& host = hostReceiver(receiver, lookup.object);
            return HostApplicationCalls::of(state).invokeHost(
                state, host, lookup.target.as<DispatchTarget::HostMethod>().definition().toString(), arguments,
                RuntimeValues::runtimeType(receiver), typeArguments);
        }
        case DispatchTarget::Kind::Callable:
            // Reached only for an object whose calls go to its host instance.
            return HostApplicationCalls::of(state).invokeHost(state, hostReceiver(receiver, lookup.object),
                                                              slot_.definition().toString(), arguments,
                                                              lookup.object->type(), typeArguments);
    }
    internalFailure("unknown dispatch target kind");
}

}  // namespace vesk::truffle
