/*
 * Answers two intrinsic calls: one lists the program's implementations of a service type, the
 * other creates an instance of a class. Both get the guest value factory and the execution state
 * from the call and leave the lookup and construction to that factory. The listing works from the
 * call's type argument, while creation works from a class value passed as the first argument. The
 * table at the end ties each function to its intrinsic id for registration.
 */
#include "truffle/intrinsics/provider_intrinsics.hpp"

#include <array>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/reflection_values.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using core::CoreType;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

// The declared type of `plan` over `arguments`.
core::CoreTypePtr typeOver(const GuestValueFactory::AggregatePlan& plan, std::vector<core::CoreTypePtr> arguments) {
    const auto& declared = plan.type->as<CoreType::Declared>();
    // Only the arguments are replaced: constructor and category come from the plan's own type, and
    // the result is non-null whatever the plan's type says.
    return CoreType::Declared::make(declared.constructor(), std::move(arguments), declared.category(),
                                    core::CoreNullability::NON_NULL);
}

// `providers<T>()`: the service is the call's type argument; each
// implementation an std.application ApplicationProvider<T>.
Value applicationProviders(const IntrinsicCall& call) {
    static const GuestValueFactory::Key providerKey{"std", 1, "std.application", "ApplicationProvider"};
    const GuestValueFactory& factory = IntrinsicResults::factory(call);
    const core::CoreTypePtr service = IntrinsicOperands::callType(call).shared();
    const core::CoreTypePtr providerType = typeOver(factory.requireAggregate(providerKey), {service});
    // For a service `Codec` this is `List<ApplicationProvider<Codec>>`, the type handed to the
    // factory for the resulting list.
    const auto listType = RuntimeValues::RuntimeTypes::builtin("std.core.List", {providerType},
                                                               core::CoreValueCategory::VALUE,
                                                               core::CoreNullability::NON_NULL);
    return factory.providers(*service, listType.type(), IntrinsicResults::state(call));
}

// A new instance by the implementation's constructor without arguments; one
// that has none is a catchable Exception.
Value providerCreate(const IntrinsicCall& call) {
    const auto& implementation = IntrinsicOperands::as<RuntimeValues::ClassValue>(argument(call, 0));
    const core::CoreType& type = implementation.reflectedType().type();
    const GuestValueFactory& factory = IntrinsicResults::factory(call);
    const GuestValueFactory::AggregatePlan& plan = factory.requireAggregate(type);
    // Zero is the argument count looked up. The check comes before construction so that the
    // failure reaches guest code as an exception naming the class, such as "app.Foo" for `Foo` in
    // package `app`.
    if (plan.findInitializer(0) == nullptr) {
        IntrinsicResults::throwHostException(
            call, std::make_exception_ptr(base::StateError("provider has no constructor without arguments: " +
                                                           plan.nominal.packageName() + "." + plan.nominal.name())));
    }
    return factory.construct(plan, type, IntrinsicResults::state(call), std::vector<Value>{});
}

// A new intrinsic in this group needs an entry here, since registration passes on just this table.
constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::APPLICATION_PROVIDERS, &applicationProviders},
    IntrinsicBinding{IntrinsicId::PROVIDER_CREATE, &providerCreate},
};

}  // namespace

void registerProviderIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
