#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/definition.hpp"
#include "core/nominal_type_key.hpp"
#include "execution/program_parts.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/values/value.hpp"

// The one place where host code makes guest values: it finds aggregate and
// enum types by nominal key or definition, constructs objects through their
// constructors, makes enum values, and builds the guest exceptions that host
// and platform failures reach Vesk code as. Its tables are built with the
// program and never change, so it needs no locking.
namespace vesk::truffle {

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

    // One constructor of an aggregate: its call target and parameter list.
    struct Initializer {
        CallTargetHandlePtr target;
        core::CoreConstructorParameters parameters;
    };

    struct AggregatePlan {
        core::CoreNominalTypeKey nominal;
        RuntimeValues::AggregateInfoPtr info;
        core::CoreTypePtr type;  // the declared type without type arguments
        std::int32_t reifiedTypeCount;
        std::vector<Initializer> initializers;

        // The one constructor taking `count` arguments (at 0 also one whose
        // every parameter is defaulted); state failure "runtime aggregate
        // constructor is not uniquely identified by parameter count" otherwise.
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

    GuestValueFactory(std::vector<AggregatePlan> aggregates, std::vector<EnumPlan> enums);
    // The tables point into the plans it holds.
    GuestValueFactory(const GuestValueFactory&) = delete;
    GuestValueFactory& operator=(const GuestValueFactory&) = delete;

    // Every aggregate plan, in the program's order.
    [[nodiscard]] const std::vector<AggregatePlan>& aggregates() const noexcept { return aggregates_; }

    // ---- lookup (state failures with the runtime's fixed messages)
    [[nodiscard]] const AggregatePlan& requireAggregate(const Key& key) const;
    [[nodiscard]] const EnumPlan& requireEnum(const Key& key) const;
    [[nodiscard]] const AggregatePlan& requireAggregate(const core::CoreType& type) const;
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

    // ---- enum values
    [[nodiscard]] RuntimeValues::Value enumValue(const Key& key, std::string_view variant,
                                                 execution::ExecutionState& state) const;

    // ---- host exceptions
    // The guest `std.core` `Exception` that carries `failure` as its host
    // object; its message is the failure's, else its host class name.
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

    const std::vector<AggregatePlan> aggregates_;
    std::unordered_map<Key, const AggregatePlan*, KeyHash> aggregatesByKey_;
    std::unordered_map<core::DefinitionId, const AggregatePlan*> aggregatesByDefinition_;
    std::unordered_map<Key, EnumPlan, KeyHash> enumsByKey_;
};

}  // namespace vesk::truffle
