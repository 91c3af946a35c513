#include "truffle/intrinsics/provider_intrinsics.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "core/definition_link.hpp"
#include "execution/execution_state.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/reflection_values.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using core::CoreType;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

// The definition a declared type of a program definition names.
std::optional<core::DefinitionId> definitionOf(const CoreType& type) {
    if (type.kind() != CoreType::Kind::Declared) {
        return std::nullopt;
    }
    const auto& constructor = *type.as<CoreType::Declared>().constructor();
    if (constructor.kind() != core::CoreTypeConstructor::Kind::User) {
        return std::nullopt;
    }
    const auto& link = *static_cast<const core::CoreTypeConstructor::User&>(constructor).definition();
    if (link.kind() != core::CoreDefinitionLink::Kind::External) {
        return std::nullopt;
    }
    return static_cast<const core::DefinitionReference::External&>(link).definition();
}

// The declared type of `plan` over `arguments`.
core::CoreTypePtr typeOver(const GuestValueFactory::AggregatePlan& plan, std::vector<core::CoreTypePtr> arguments) {
    const auto& declared = plan.type->as<CoreType::Declared>();
    return CoreType::Declared::make(declared.constructor(), std::move(arguments), declared.category(),
                                    core::CoreNullability::NON_NULL);
}

// The public, non-generic aggregates that implement the service (the call's
// first type argument), by qualified name (an order that stays when unrelated
// definitions change), each as an std.application ApplicationProvider<T> of
// its qualified name and class.
Value applicationProviders(const IntrinsicCall& call) {
    static const GuestValueFactory::Key providerKey{"std", 1, "std.application", "ApplicationProvider"};
    const GuestValueFactory& factory = IntrinsicResults::factory(call);
    execution::ExecutionState& state = IntrinsicResults::state(call);
    const core::CoreTypePtr service = IntrinsicOperands::callType(call).shared();
    const auto serviceDefinition = definitionOf(*service);
    const core::CoreTypePtr providerType = typeOver(factory.requireAggregate(providerKey), {service});
    std::vector<std::pair<std::string, const GuestValueFactory::AggregatePlan*>> offered;
    for (const GuestValueFactory::AggregatePlan& plan : factory.aggregates()) {
        if (serviceDefinition.has_value() && plan.info->hasAncestor(*serviceDefinition) &&
            plan.nominal.visibility() == core::CoreVisibility::PUBLIC && plan.reifiedTypeCount == 0) {
            offered.emplace_back(plan.nominal.packageName() + "." + plan.nominal.name(), &plan);
        }
    }
    std::ranges::sort(offered, {}, [](const auto& entry) -> const std::string& { return entry.first; });
    std::vector<Value> providers;
    for (const auto& [qualifiedName, plan] : offered) {
        const core::CoreTypePtr classType =
            RuntimeValues::RuntimeTypes::builtin("std.core.Class", {plan->type}, core::CoreValueCategory::VALUE,
                                                 core::CoreNullability::NON_NULL)
                .shared();
        const Value fields[] = {
            IntrinsicOperands::string(base::utf8ToUtf16(qualifiedName)),
            Value(RuntimeValues::ClassValue::make(classType, plan->type, nullptr)),
        };
        providers.push_back(factory.construct(*providerType, state, fields));
    }
    const auto listType = RuntimeValues::RuntimeTypes::builtin("std.core.List", {providerType},
                                                               core::CoreValueCategory::VALUE,
                                                               core::CoreNullability::NON_NULL);
    return RuntimeValues::ListValue::make(listType, std::move(providers));
}

// A new instance by the implementation's constructor without arguments.
Value providerCreate(const IntrinsicCall& call) {
    const auto& implementation = IntrinsicOperands::as<RuntimeValues::ClassValue>(argument(call, 0));
    return IntrinsicResults::factory(call).construct(implementation.reflectedType().type(),
                                                     IntrinsicResults::state(call), {});
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::APPLICATION_PROVIDERS, &applicationProviders},
    IntrinsicBinding{IntrinsicId::PROVIDER_CREATE, &providerCreate},
};

}  // namespace

void registerProviderIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
