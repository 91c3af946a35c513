/*
 * Checks the records that make up definitions: fields, enum variants, witnesses, method
 * signatures, constructor parameters and conformances of built-in types. Small helpers and the
 * fixtures supply valid parts, and table rows alter or omit some of them, so that the message
 * shows which check answered and, where a row has two faults, which came first. Other tests cover
 * receiver type parameters, the prefix rule for default arguments, printed text and structural
 * equality.
 */
#include "core/definition.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using namespace testing;
using D = CoreDefinition;
constexpr auto NON_NULL = CoreNullability::NON_NULL;
constexpr auto NULLABLE = CoreNullability::NULLABLE;

CoreTypePtr parameterType(std::int32_t index, CoreNullability nullability = NON_NULL) {
    return CoreType::Parameter::make(index, nullability);
}

CoreTypePtr userType(std::vector<CoreTypePtr> arguments = {}) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(recursive(0)), std::move(arguments),
                                    CoreValueCategory::IDENTITY, NON_NULL);
}

CoreField field(std::int32_t ordinal, const char* name = "value") {
    return CoreField({.visibility = CoreVisibility::PUBLIC, .name = name, .ordinal = ordinal, .type = integerType()});
}

CoreNominalTypeKey key(const char* name) {
    return CoreNominalTypeKey(coordinates::ModuleCoordinate("std", 1), "std.core", name, CoreVisibility::PUBLIC, std::nullopt);
}

// A blank field name wins over ordinal -1, and ordinal -1 over the missing type, so the order is
// name, ordinal, type. A callable parameter goes another way: its missing type is reported before
// local -1. Reordering the checks changes which message a caller sees for input with several
// faults.
TEST(Definitions, MemberChecksInOrder) {
    // Enum fields must carry the ordinals 0, 1, 2 and so on in list order: 0, 1 passes, while 1, 2
    // starts too late and 0, 2 has a gap. A field initializer that is left out is allowed, but one
    // given as a null pointer is refused, so absent and null are kept apart.
    expectOutcomes({
        {"field blank name and negative ordinal", [] { CoreField({.name = " ", .ordinal = -1}); },
         "ArgumentError: field name must not be blank"},
        {"field negative ordinal", [] { CoreField({.name = "size", .ordinal = -1}); },
         "ArgumentError: field ordinal must not be negative"},
        {"field without type", [] { CoreField({.name = "size", .ordinal = 0}); }, "MissingValueError: type"},
        {"field", [] { static_cast<void>(field(0)); }, "ok"},
        {"field with null initializer", [] { CoreField({.name = "a", .type = integerType(), .initializer = CoreFieldInitializerPtr()}); },
         "MissingValueError: initializer"},
        {"initializer -1", [] { static_cast<void>(CoreFieldInitializer::make({-1, recursive(1)})); },
         "ArgumentError: node index must not be negative"},
        {"variant blank key", [] { CoreEnumVariant({.key = ""}); }, "ArgumentError: enum variant key must not be blank"},
        {"variant without fields", [] { CoreEnumVariant({.key = "None"}); }, "ok"},
        {"variant fields 0, 1", [] { CoreEnumVariant({"Some", {field(0), field(1, "b")}}); }, "ok"},
        {"variant fields 1, 2", [] { CoreEnumVariant({"Some", {field(1), field(2, "b")}}); },
         "ArgumentError: enum fields must be dense and ordered"},
        {"variant fields 0, 2", [] { CoreEnumVariant({"Some", {field(0), field(2, "b")}}); },
         "ArgumentError: enum fields must be dense and ordered"},
        {"conformance without interface", [] { CoreConformance(CoreConformance::Fields{}); }, "MissingValueError: interfaceType"},
        {"witness without implementation", [] { CoreWitness({recursive(1), nullptr}); }, "MissingValueError: implementation"},
        {"parameter blank name", [] { CoreCallableParameter({.name = "\t", .localIndex = -1}); },
         "ArgumentError: parameter name must not be blank"},
        {"parameter without type", [] { CoreCallableParameter({.name = "next", .localIndex = -1}); }, "MissingValueError: type"},
        {"parameter local -1", [] { CoreCallableParameter({.name = "next", .type = integerType(), .localIndex = -1}); },
         "ArgumentError: parameter local must not be negative"},
        {"local -1", [] { CoreLocal({.index = -1}); }, "ArgumentError: local index must not be negative"},
        {"local without type", [] { CoreLocal({.index = 0}); }, "MissingValueError: type"},
        {"interceptor without annotation", [] { CoreInterceptor(CoreInterceptor::Fields{}); }, "MissingValueError: annotation"},
        {"aggregate without key", [] { static_cast<void>(D::Aggregate::make({})); }, "MissingValueError: nominalType"},
        {"enum", [] { static_cast<void>(D::Enum::make({key("Option"), {}, {CoreEnumVariant({.key = "None"})}})); }, "ok"},
    });
}

// Argument i of the receiver has to be the non-null type parameter i, and the result is how many
// there are. With parameters 0 and 1 the count is 2, the index at which a method's own type
// parameters start. Swapped, nullable or concrete arguments do not map that way and are refused.
TEST(Definitions, ReceiverParameterCount) {
    EXPECT_EQ(D::receiverParameterCount(userType()), 0);
    EXPECT_EQ(D::receiverParameterCount(userType({parameterType(0), parameterType(1)})), 2);
    const std::string mapping = "ArgumentError: receiver type arguments must map directly to leading type parameters";
    EXPECT_EQ(outcome([] { return D::receiverParameterCount(userType({parameterType(1), parameterType(0)})); }), mapping);
    EXPECT_EQ(outcome([] { return D::receiverParameterCount(userType({parameterType(0, NULLABLE)})); }), mapping);
    EXPECT_EQ(outcome([] { return D::receiverParameterCount(userType({integerType()})); }), mapping);
    const std::string receiver = "ArgumentError: method receiver must be a user-declared type";
    EXPECT_EQ(outcome([] { return D::receiverParameterCount(integerType()); }), receiver);
    EXPECT_EQ(outcome([] { return D::receiverParameterCount(parameterType(0)); }), receiver);
}

TEST(Definitions, MethodSignatureChecksInOrder) {
    // The receiver takes parameters 0 and 1, so the method's own must begin at 2: own(0) is
    // refused although it would be dense by itself, while own(2), own(3) passes.
    const CoreTypePtr receiver = userType({parameterType(0), parameterType(1)});
    const auto own = [](std::int32_t index) { return CoreTypeParameter(index, std::nullopt, std::nullopt); };
    // The row with a null parameter type also lacks a return type and expects the failure without
    // a name, so the parameter types are checked before the return type. Likewise a built-in
    // receiver is refused before its missing return type is noticed.
    expectOutcomes({
        {"blank name", [&] { static_cast<void>(D::MethodSignature::make({.name = "  "})); },
         "ArgumentError: method name must not be blank"},
        {"no receiver", [&] { static_cast<void>(D::MethodSignature::make({.name = "map"})); }, "MissingValueError: receiverType"},
        {"built-in receiver, no return type", [&] { static_cast<void>(D::MethodSignature::make({.name = "map", .receiverType = integerType()})); },
         "ArgumentError: method receiver must be a user-declared type"},
        {"own parameters from 0", [&] { static_cast<void>(D::MethodSignature::make({"map", receiver, {own(0)}, {}, integerType()})); },
         "ArgumentError: core type parameters must be dense and ordered"},
        {"absent parameter type", [&] { static_cast<void>(D::MethodSignature::make({"map", receiver, {own(2)}, {nullptr}, nullptr})); },
         "MissingValueError"},
        {"no return type", [&] { static_cast<void>(D::MethodSignature::make({"map", receiver, {own(2)}, {}, nullptr})); },
         "MissingValueError: returnType"},
        {"signature", [&] { static_cast<void>(D::MethodSignature::make({"map", receiver, {own(2), own(3)}, {parameterType(2)}, integerType()})); },
         "ok"},
    });
    // With no parameters there is nothing to be out of order, so the empty list passes even with 7
    // as second argument.
    EXPECT_EQ(D::requireTypeParameters({}, 7).size(), 0u);
}

// A call may stop after n arguments if n is from 0 to count and every position from n on has a
// default. For count 3 with defaults at 0 and 2, giving 2 leaves position 2, which has one; giving
// 1 also leaves position 1, which has none, so the default at 0 never helps.
TEST(Definitions, AcceptsProvidedPrefix) {
    struct Case {
        std::int32_t count;
        std::set<std::int32_t> defaulted;
        std::vector<std::int32_t> accepted;
        std::vector<std::int32_t> refused;
    };
    const std::vector<Case> cases = {
        {5, {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {0, 6, -1}},
        {0, {}, {0}, {-1, 1}},
        {3, {0, 2}, {2, 3}, {0, 1, 4}},
    };
    for (const auto& c : cases) {
        const CoreConstructorParameters shape({c.count, c.defaulted});
        for (const auto provided : c.accepted) {
            EXPECT_TRUE(shape.acceptsProvidedPrefix(provided)) << shape.toString() << " " << provided;
        }
        for (const auto provided : c.refused) {
            EXPECT_FALSE(shape.acceptsProvidedPrefix(provided)) << shape.toString() << " " << provided;
        }
    }
    // The defaulted positions are a set, so they print sorted and the order in which they are
    // given does not affect equality.
    EXPECT_EQ(CoreConstructorParameters({5, {4, 1, 2}}).toString(), "CoreConstructorParameters[count=5, defaulted=[1, 2, 4]]");
    EXPECT_EQ(CoreConstructorParameters({5, {1, 2}}), CoreConstructorParameters({5, {2, 1}}));
}

TEST(Definitions, Texts) {
    EXPECT_EQ(CoreLocal({0, integerType(), CoreLocal::Kind::REIFIED_TYPE}).toString(),
              "CoreLocal[index=0, type=" + integerType()->toString() + ", kind=REIFIED_TYPE]");
    const auto option = D::Enum::make({key("Option"), {}, {CoreEnumVariant({.key = "None"})}});
    EXPECT_EQ(option->toString(), "Enum[nominalType=" + key("Option").toString() +
                                      ", typeParameters=[], variants=[CoreEnumVariant[key=None, fields=[]]]]");
    EXPECT_EQ(*option, *D::Enum::make({key("Option"), {}, {CoreEnumVariant({.key = "None"})}}));
    EXPECT_EQ(option->hashCode(), D::Enum::make({key("Option"), {}, {CoreEnumVariant({.key = "None"})}})->hashCode());
    EXPECT_NE(*option, *D::Enum::make({key("Result"), {}, {}}));
    EXPECT_EQ(CoreWitnessTarget::Callable::make({recursive(2)})->toString(), "Callable[definition=RecursiveMember[memberIndex=2]]");
    EXPECT_EQ(CoreWitnessTarget::Intrinsic::make({abi::IntrinsicId::LIST_ITERATOR})->toString(), "Intrinsic[intrinsic=LIST_ITERATOR]");
    EXPECT_EQ(field(0).toString(), "CoreField[visibility=PUBLIC, name=value, ordinal=0, type=" + integerType()->toString() +
                                       ", interceptors=[], initializer=Optional.empty]");
    const auto aggregate = D::Aggregate::make({.nominalType = key("Box"), .kind = CoreAggregateKind::VALUE,
                                               .valueCategory = CoreValueCategory::VALUE, .fieldCount = 1,
                                               .fields = {field(0)}});
    // With start position 0, rfind can match only at the start, so this checks the prefix of the
    // long text without fixing the rest.
    EXPECT_EQ(aggregate->toString().rfind("Aggregate[nominalType=CoreNominalTypeKey[", 0), 0u);
    EXPECT_EQ(aggregate->kind(), CoreAggregateKind::VALUE);
    // Aggregate has its own kind, which returns the aggregate kind and hides the one of the base
    // class; the cast to CoreDefinition is needed to ask for the kind of definition.
    EXPECT_EQ(static_cast<const CoreDefinition&>(*aggregate).kind(), CoreDefinition::Kind::Aggregate);
}

// The built-in List conforms to Iterable: `iterator` by an intrinsic, `map`
// by a callable.
TEST(Definitions, BuiltinConformance) {
    const CoreTypePtr list = builtinType("std.core.List", NON_NULL, {parameterType(0)});
    // The interface is a user type linked as external(7) and takes the same type parameter 0 as
    // the list, so the element type of the list is also that of the interface.
    const CoreTypePtr iterable = CoreType::Declared::make(CoreTypeConstructor::User::make(external(7)), {parameterType(0)},
                                                          CoreValueCategory::POLYMORPHIC, NON_NULL);
    // A witness pairs a required member with its implementation, and one conformance may mix both
    // forms: external(8) is met by an intrinsic, external(9) by the callable that recursive(1)
    // links to.
    const auto conformance = D::BuiltinConformance::make(
        {{CoreTypeParameter(0, std::nullopt, std::nullopt)},
         list,
         iterable,
         {CoreWitness({external(8), CoreWitnessTarget::Intrinsic::make({abi::IntrinsicId::LIST_ITERATOR})}),
          CoreWitness({external(9), CoreWitnessTarget::Callable::make({recursive(1)})})}});
    EXPECT_EQ(conformance->witnesses().size(), 2u);
    EXPECT_TRUE(conformance->witnesses()[0].implementation()->is<CoreWitnessTarget::Intrinsic>());
    // Only the concrete type is set here; the missing interface is what gets reported, not the
    // empty type parameters or witnesses.
    EXPECT_EQ(outcome([&] { return D::BuiltinConformance::make({.concreteBuiltinType = list}); }),
              "MissingValueError: interfaceType");
}

}  // namespace
}  // namespace vesk::core
