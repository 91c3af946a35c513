#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "core/definition.hpp"
#include "core/nominal_type_key.hpp"
#include "execution/failure_text.hpp"
#include "execution/program_parts.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/host_object_info.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/scoped_host.hpp"
#include "truffle/values/value.hpp"

// The one place where host code makes guest values: it finds aggregate and
// enum types by nominal key or definition, constructs objects through their
// constructors, makes enum values, wraps host objects and resources as opaque
// values, and converts exceptions between guest and host; it builds the guest
// exceptions that host and platform failures reach Vesk code as. Its tables are built with the
// program and never change, so it needs no locking.
namespace vesk::truffle {

// The host failure a guest exception becomes when it is passed to host code:
// its message, and the guest exception, which it gives back when it returns
// to Vesk code.
class VeskHostException final : public base::Failure, public execution::NamedHostFailure {
public:
    VeskHostException(std::string message, RuntimeValues::Value exception)
        : Failure(std::move(message)), exception_(std::move(exception)) {}
    [[nodiscard]] const RuntimeValues::Value& exception() const noexcept { return exception_; }
    [[nodiscard]] std::string_view hostClassName() const noexcept override { return "vesk.truffle.VeskHostException"; }

private:
    RuntimeValues::Value exception_;
};

class GuestValueFactory final : public execution::GuestValueFactory, public HostFailureWrapping {
public:
    // The nominal key of a type as host code names it.
    struct Key {
        std::string module;
        std::int32_t version;
        std::string packageName;
        std::string name;

        [[nodiscard]] bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        [[nodiscard]] std::size_t operator()(const Key& key) const noexcept;
    };

    // One constructor of an aggregate: its call target and parameter list,
    // and whether its body only stores parameter i into field i of the
    // layout, for every field in order (storesEachParameter): a call with
    // every argument then amounts to making the object over copies of them.
    struct Initializer {
        CallTargetHandlePtr target;
        core::CoreConstructorParameters parameters;
        bool storesParameters = false;
    };

    // Whether `constructor` (a callable) does nothing but store each of its
    // parameters, unchanged, into the field of the same position in
    // `layout`, which it fills: no interceptor, no parent constructor, no
    // other statement.
    [[nodiscard]] static bool storesEachParameter(const core::CoreDefinition& constructor,
                                                  const RuntimeValues::AggregateInfo& layout);

    struct AggregatePlan {
        core::CoreNominalTypeKey nominal;
        RuntimeValues::AggregateInfoPtr info;
        core::CoreTypePtr type;  // the declared type without type arguments
        std::int32_t reifiedTypeCount;
        std::vector<Initializer> initializers;
        // Where the program declares it: the index of its text, then the
        // offset in that text.
        std::pair<std::size_t, std::int32_t> declaration{};

        // The one constructor taking `count` arguments (at 0 also one whose
        // every parameter is defaulted), or null when there is none or more.
        [[nodiscard]] const Initializer* findInitializer(std::int32_t count) const noexcept;
        // The same; state failure "runtime aggregate constructor is not
        // uniquely identified by parameter count" when there is none.
        [[nodiscard]] const Initializer& initializer(std::int32_t count) const;
    };

    struct EnumPlan {
        core::CoreNominalTypeKey nominal;
        core::DefinitionId definition;
        core::CoreTypePtr type;
        std::vector<std::string> variants;  // ascending

        [[nodiscard]] bool lists(std::string_view variant) const;
    };

    // A platform failure as the platform layer reports it: the host constant
    // names of its kind and operation ("NOT_FOUND", "READ"), its message, and
    // what it concerned (the path text of a file failure, the URI text of an
    // HTTP or WebSocket failure; unused for the clock).
    struct PlatformFailure {
        std::string_view kind;
        std::string_view operation;
        std::string message;
        std::string subject;
    };

    // A data-format failure: its stable code, message, structural path and
    // text location (zero-based offset, one-based line and column).
    struct DataFailure {
        std::string code;
        std::string message;
        std::string path;
        std::int32_t offset;
        std::int32_t line;
        std::int32_t column;
    };

    enum class DataFormat : std::uint8_t { Json, Xml, Yaml };

    // `annotations` (the program's) owns the untyped host objects it wraps.
    GuestValueFactory(std::vector<AggregatePlan> aggregates, std::vector<EnumPlan> enums,
                      std::shared_ptr<const execution::AnnotationRuntime> annotations);
    // The tables point into the plans it holds.
    GuestValueFactory(const GuestValueFactory&) = delete;
    GuestValueFactory& operator=(const GuestValueFactory&) = delete;

    // Every aggregate plan, in the program's order.
    [[nodiscard]] const std::vector<AggregatePlan>& aggregates() const noexcept { return aggregates_; }

    // ---- lookup (state failures with the runtime's fixed messages)
    [[nodiscard]] const AggregatePlan& requireAggregate(const Key& key) const;
    [[nodiscard]] const EnumPlan& requireEnum(const Key& key) const;
    [[nodiscard]] const AggregatePlan& requireAggregate(const core::CoreType& type) const;
    // The layout of a declared type of the program, or null for any other type.
    [[nodiscard]] const RuntimeValues::AggregateInfoPtr& findLayout(const core::CoreType& type) const;
    // The field plan at `ordinal` when it is named `name`.
    [[nodiscard]] static const RuntimeValues::FieldPlan& requireField(const AggregatePlan& plan, std::int32_t ordinal,
                                                                      std::string_view name);

    // ---- objects
    // An object of `type` with every cell empty; no constructor runs.
    [[nodiscard]] RuntimeValues::Value allocate(const core::CoreType& type) const;
    // An object of `type` built by the constructor that takes as many
    // arguments as given; a failure of the constructor propagates.
    [[nodiscard]] RuntimeValues::Value construct(const core::CoreType& type, execution::ExecutionState& state,
                                                 std::span<const RuntimeValues::Value> arguments) const;
    [[nodiscard]] RuntimeValues::Value construct(const Key& key, execution::ExecutionState& state,
                                                 std::span<const RuntimeValues::Value> arguments) const;
    // The same for the plan of `type` (requireAggregate), with arguments the
    // caller hands over: one that nothing else holds becomes the field value
    // itself where the constructor would store a copy.
    [[nodiscard]] RuntimeValues::Value construct(const AggregatePlan& plan, const core::CoreType& type,
                                                 execution::ExecutionState& state,
                                                 std::vector<RuntimeValues::Value>&& arguments) const;

    // ---- application services
    // The implementations of the service interface `service` that the
    // program offers (public, non-generic aggregates having it as an
    // ancestor that a constructor without arguments can make), in the order
    // the program declares them, each constructed as the list type's element type
    // (`std.application.ApplicationProvider<T>`) from its qualified name and a
    // class value over the program's annotations. An empty list for a type
    // that is not a program definition or has no implementations.
    [[nodiscard]] RuntimeValues::Value providers(const core::CoreType& service, const core::CoreType& listType,
                                                 execution::ExecutionState& state) const;

    // ---- enum values
    [[nodiscard]] RuntimeValues::Value enumValue(const Key& key, std::string_view variant,
                                                 execution::ExecutionState& state) const;
    // The variant of the user enum `type` (taken non-null) with its payload:
    // "enum result is not a user enum type", "enum variant is unavailable: ".
    [[nodiscard]] RuntimeValues::Value enumValue(const core::CoreType& type, std::string_view variant,
                                                 std::vector<RuntimeValues::Value> payload,
                                                 execution::ExecutionState& state) const;

    // ---- host objects and resources (the display name is the text form)
    // An owned host object of `type` (taken non-null): over `std.core.Any` it
    // has no host-object information and belongs to the annotation runtime;
    // any other type must be an aggregate of the program, whose layout serves
    // its method calls ("runtime host type is absent: " and the definition).
    [[nodiscard]] RuntimeValues::Value opaque(const core::CoreType& type, RuntimeValues::HostObjectPtr value,
                                              std::u16string displayName) const;
    // A host object that belongs to `owner` (a host result of its receiver).
    [[nodiscard]] RuntimeValues::Value borrowedOpaque(const core::CoreType& type, RuntimeValues::HostObjectPtr value,
                                                      std::u16string displayName, RuntimeValues::OpaqueOwner owner) const;
    // A host resource registered with the run's resource scope, which closes
    // it once at the end of the run and owns the value. A failed registration
    // closes the resource at once (a failing close is suppressed in the
    // registration failure) and propagates.
    [[nodiscard]] RuntimeValues::Value resource(const core::CoreType& type,
                                                std::shared_ptr<RuntimeValues::ScopedHost> value,
                                                std::u16string displayName, execution::ExecutionState& state) const;
    // A host resource `owner` answers for: the scope hands out its handle but
    // never closes it.
    [[nodiscard]] RuntimeValues::Value borrowedResource(const core::CoreType& type,
                                                        std::shared_ptr<RuntimeValues::ScopedHost> value,
                                                        std::u16string displayName, RuntimeValues::OpaqueOwner owner,
                                                        execution::ExecutionState& state) const;
    // A host byte sequence as a `std.io` `Bytes` value (a `BytesValue`).
    [[nodiscard]] RuntimeValues::Value bytes(RuntimeValues::HostObjectPtr sequence) const;

    // ---- values crossing into host calls
    // The host form of a guest value: its attached host object; for a guest
    // exception a host failure carrying it (linked to the object, so the same
    // guest exception gives the same host failure while anyone holds it);
    // else null (the caller converts other values itself).
    [[nodiscard]] RuntimeValues::HostObjectPtr hostArgument(const RuntimeValues::Value& value) const;
    // For a guest `std.core` `Exception` the text host code sees as its
    // message: the exception's message, else its type's name; else none.
    [[nodiscard]] std::optional<std::string> exceptionText(const RuntimeValues::Value& value) const;

    // ---- host exceptions
    // The guest exception a failure from hostArgument carries; else the
    // guest `std.core` `Exception` that carries `failure` as its host
    // object, its message the failure's, else its host class name.
    [[nodiscard]] RuntimeValues::Value hostExceptionValue(const std::exception_ptr& failure,
                                                          execution::ExecutionState& state) const;
    [[nodiscard]] VeskThrownException hostException(const std::exception_ptr& failure, execution::ExecutionState& state,
                                                    const Node* location) const;
    [[nodiscard]] VeskThrownException wrap(HostFailureKind kind, const std::string& message,
                                           execution::ExecutionState& state, const Node* location) const override;

    // ---- standard exceptions, thrown at `location`
    [[nodiscard]] VeskThrownException fileException(const PlatformFailure& failure, execution::ExecutionState& state,
                                                    const Node* location) const;
    [[nodiscard]] VeskThrownException httpException(const PlatformFailure& failure, execution::ExecutionState& state,
                                                    const Node* location) const;
    [[nodiscard]] VeskThrownException webSocketException(const PlatformFailure& failure,
                                                         execution::ExecutionState& state, const Node* location) const;
    [[nodiscard]] VeskThrownException timeException(const PlatformFailure& failure, execution::ExecutionState& state,
                                                    const Node* location) const;
    [[nodiscard]] VeskThrownException dataException(DataFormat format, const DataFailure& failure,
                                                    execution::ExecutionState& state, const Node* location) const;

private:
    struct TransportFamily;
    [[nodiscard]] VeskThrownException transportException(const TransportFamily& family, const PlatformFailure& failure,
                                                         execution::ExecutionState& state, const Node* location) const;
    [[nodiscard]] RuntimeValues::Value construct(const AggregatePlan& plan, const core::CoreType& type,
                                                 execution::ExecutionState& state,
                                                 std::span<const RuntimeValues::Value> arguments) const;
    // Whether a call of `init` with `count` arguments may be replaced by
    // making the object over their copies.
    [[nodiscard]] static bool storesDirectly(const Initializer& init, std::size_t count);

    // The host-object information of a host type: its plan's layout.
    [[nodiscard]] const std::shared_ptr<const RuntimeValues::HostObjectInfo>& requireHostObjectInfo(
        const core::CoreType& type) const;

    const std::shared_ptr<const execution::AnnotationRuntime> annotations_;
    const std::vector<AggregatePlan> aggregates_;
    std::unordered_map<core::DefinitionId, std::shared_ptr<const RuntimeValues::HostObjectInfo>> hostObjectInfos_;
    std::unordered_map<core::DefinitionId, const EnumPlan*> enumsByDefinition_;
    std::unordered_map<Key, const AggregatePlan*, KeyHash> aggregatesByKey_;
    std::unordered_map<core::DefinitionId, const AggregatePlan*> aggregatesByDefinition_;
    const std::vector<EnumPlan> enums_;
    std::unordered_map<Key, const EnumPlan*, KeyHash> enumsByKey_;
};

}  // namespace vesk::truffle
