#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class AnnotationRuntime;
}  // namespace vesk::execution

namespace vesk::truffle {
// What invoking a closure runs (the interpreter's call target); the value
// family only holds it.
class CallTarget;
}  // namespace vesk::truffle

namespace vesk::truffle::RuntimeValues {

// A closure's own cache of host adapters: one adapter object per host
// interface type (compared by identity) for the closure's whole life.
class HostAdapters {
public:
    using Adapter = std::shared_ptr<void>;
    using Factory = std::function<Adapter(const std::type_info& interfaceType)>;

    HostAdapters() = default;
    HostAdapters(const HostAdapters&) = delete;
    HostAdapters& operator=(const HostAdapters&) = delete;

    // The adapter stored for `interfaceType`, else the factory's, stored. The
    // factory runs under the cache's lock, so one interface type never gets
    // two adapters; a failing factory stores nothing.
    [[nodiscard]] Adapter get(const std::type_info& interfaceType, const Factory& factory);
    // The number of interface types with an adapter.
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, Adapter> adapters_;
};

// A Vesk function value: the call target to run, the declaration it was made
// from, its captured values, its bound receiver and type arguments, its
// function type (its run-time type) and its annotations. Immutable and shared,
// never copied. Its arrays and adapter cache are its own, so it is equal only
// to itself and hashes by identity.
class ClosureValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Closure;

    struct Parts {
        std::shared_ptr<const CallTarget> target;  // required, "target"
        std::optional<core::DefinitionOccurrenceId> sourceDeclaration;  // empty: a host-made function
        Value receiver;                  // empty: no bound receiver
        std::vector<Value> captures;     // already copied by the closure expression
        // Type values, laid into the call array as they are.
        std::vector<Value> receiverTypeArguments;
        std::vector<Value> reifiedArguments;
        core::CoreTypePtr functionType;  // required, "functionType"
        // The annotation runtime of the program the source declaration
        // belongs to, which answers for the declaration's annotations and
        // constructor parameters. Required ("annotations") when a source
        // declaration is present; host-made functions have none.
        std::shared_ptr<const execution::AnnotationRuntime> annotations;
        // A method value without its receiver (a class's listed method): a
        // call takes the receiver object as its first argument.
        bool unbound = false;
    };

    // Takes the arrays as its own.
    [[nodiscard]] static Ref<ClosureValue> make(Parts parts);

    [[nodiscard]] const CallTarget& target() const noexcept { return *target_; }
    [[nodiscard]] const std::shared_ptr<const CallTarget>& targetPointer() const noexcept { return target_; }
    [[nodiscard]] const std::optional<core::DefinitionOccurrenceId>& sourceDeclaration() const noexcept {
        return sourceDeclaration_;
    }
    [[nodiscard]] bool unbound() const noexcept { return unbound_; }
    [[nodiscard]] const Value& receiver() const noexcept { return receiver_; }
    [[nodiscard]] std::span<const Value> captures() const noexcept { return captures_; }
    [[nodiscard]] std::span<const Value> receiverTypeArguments() const noexcept { return receiverTypeArguments_; }
    [[nodiscard]] std::span<const Value> reifiedArguments() const noexcept { return reifiedArguments_; }
    [[nodiscard]] RuntimeType functionType() const noexcept { return functionType_; }
    // "host function has no Vesk metadata" for a host-made function without them.
    [[nodiscard]] const execution::AnnotationRuntime& annotations() const;
    [[nodiscard]] bool hasAnnotations() const noexcept { return annotations_ != nullptr; }
    [[nodiscard]] HostAdapters& adapters() const noexcept { return adapters_; }

private:
    ClosureValue(Parts parts, RuntimeType functionType) noexcept;

    void traceReferences(ReferenceTracer& tracer) const override;
    void clearReferences() noexcept override;

    const std::shared_ptr<const CallTarget> target_;
    const std::optional<core::DefinitionOccurrenceId> sourceDeclaration_;
    // Not const only so that the cycle collector can break a garbage cycle
    // through them; nothing else changes them.
    Value receiver_;
    std::vector<Value> captures_;
    std::vector<Value> receiverTypeArguments_;
    std::vector<Value> reifiedArguments_;
    const RuntimeType functionType_;
    const std::shared_ptr<const execution::AnnotationRuntime> annotations_;
    const bool unbound_;
    mutable HostAdapters adapters_;
};

}  // namespace vesk::truffle::RuntimeValues
