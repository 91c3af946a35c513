/*
 * Checks subtype questions on a fixture group of interfaces, classes and conformances: what a type
 * looks like when viewed as one of its supertypes, and whether a source type can be assigned to a
 * target. The fixture assembles the definitions into one group, hands the program's records to the
 * relations object, and offers helpers that build types with absolute links to the members. view()
 * walks parents and conformances while filling in type arguments, and assignability builds on such
 * views. Some members are malformed on purpose, so that the walk meets cycles and supertypes that
 * grow without end. The final tests call the smaller operations directly.
 */
#include "core/relations/type_relations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"
#include "core/store/program.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using D = CoreDefinition;
using testing::builtinType;
using testing::integerType;
using testing::recursive;
using testing::special;
using testing::stringType;
using SpecialKind = CoreType::SpecialKind;

constexpr CoreNullability NON_NULL = CoreNullability::NON_NULL;
constexpr CoreNullability NULLABLE = CoreNullability::NULLABLE;

CoreNominalTypeKey key(const char* name) {
    return {coordinates::ModuleCoordinate("std", 1), "std.core", name, CoreVisibility::PUBLIC, std::nullopt};
}

// The default category suits interfaces. Types of the fixture's classes must pass IDENTITY, since
// the category is part of the type that the tests compare.
CoreTypePtr user(CoreDefinitionLinkPtr link, std::vector<CoreTypePtr> arguments = {},
                 CoreValueCategory category = CoreValueCategory::POLYMORPHIC, CoreNullability nullability = NON_NULL) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(std::move(link)), std::move(arguments), category,
                                    nullability);
}

CoreTypePtr param(std::int32_t index, CoreNullability nullability = NON_NULL) {
    return CoreType::Parameter::make(index, nullability);
}

CoreTypePtr builtin(const char* name, std::vector<CoreTypePtr> arguments = {},
                    CoreValueCategory category = CoreValueCategory::VALUE, CoreNullability nullability = NON_NULL) {
    return CoreType::Declared::make(CoreTypeConstructor::Builtin::make(BuiltinTypeId(name)), std::move(arguments),
                                    category, nullability);
}

// Each parameter's index equals its position, which is what param(i) refers to in the parents and
// conformances.
std::vector<CoreTypeParameter> parameters(std::int32_t count) {
    std::vector<CoreTypeParameter> result;
    for (std::int32_t i = 0; i < count; ++i) {
        result.emplace_back(i, std::nullopt, std::nullopt);
    }
    return result;
}

// Members of the one fixture group, by index.
enum Member {
    ITERABLE,
    COLLECTION,
    BASE,
    DERIVED,
    PING,
    PONG,
    GROW,
    COLOR,
    LIST_ITERABLE,
    MAP_ITERABLE,
    NULLABLE_STRINGS_COLLECTION,
    BRANCH,
    DUP
};

// Parents are written in terms of the declaring type's own parameters, and a walk replaces them
// step by step. Base conforms to Collection of Integer; Collection's parent is Iterable of its
// parameter 0, so Base is also an Iterable of Integer. The links are recursive and mean something
// only once the list is assembled as one group.
std::vector<CoreDefinitionPtr> fixtureMembers() {
    return {
        D::Interface::make({.nominalType = key("Iterable"), .typeParameters = parameters(1)}),
        D::Interface::make({.nominalType = key("Collection"),
                            .typeParameters = parameters(1),
                            .directParents = {user(recursive(ITERABLE), {param(0)})}}),
        D::Aggregate::make({.nominalType = key("Base"),
                            .kind = CoreAggregateKind::CLASS,
                            .valueCategory = CoreValueCategory::IDENTITY,
                            .conformances = {CoreConformance({user(recursive(COLLECTION), {integerType()})})}}),
        // Reaches Iterable twice: of String directly, of Integer through Base.
        D::Aggregate::make({.nominalType = key("Derived"),
                            .kind = CoreAggregateKind::CLASS,
                            .valueCategory = CoreValueCategory::IDENTITY,
                            .parentType = user(recursive(BASE), {}, CoreValueCategory::IDENTITY),
                            .conformances = {CoreConformance({user(recursive(ITERABLE), {stringType()})})}}),
        D::Interface::make({.nominalType = key("Ping"), .directParents = {user(recursive(PONG))}}),
        D::Interface::make({.nominalType = key("Pong"), .directParents = {user(recursive(PING))}}),
        // A malformed program: each parent is a new, larger instance.
        D::Interface::make({.nominalType = key("Grow"),
                            .typeParameters = parameters(1),
                            .directParents = {user(recursive(GROW), {builtin("std.core.List", {param(0)})})}}),
        D::Enum::make({.nominalType = key("Color")}),
        D::BuiltinConformance::make({.typeParameters = parameters(1),
                                     .concreteBuiltinType = builtin("std.core.List", {param(0)}),
                                     .interfaceType = user(recursive(ITERABLE), {param(0)})}),
        D::BuiltinConformance::make(
            {.typeParameters = parameters(2),
             .concreteBuiltinType = builtin("std.core.Map", {param(0), param(1)}),
             .interfaceType = user(recursive(ITERABLE), {builtin("std.core.Pair", {param(0), param(1)})})}),
        // Only lists of nullable strings are collections.
        D::BuiltinConformance::make({.concreteBuiltinType = builtin("std.core.List", {stringType()->asNullable()}),
                                     .interfaceType = user(recursive(COLLECTION), {stringType()->asNullable()})}),
        // Malformed too: two larger parents each, so the instances double with
        // every level while the nesting stays shallow.
        D::Interface::make({.nominalType = key("Branch"),
                            .typeParameters = parameters(1),
                            .directParents = {user(recursive(BRANCH), {builtin("std.core.List", {param(0)})}),
                                              user(recursive(BRANCH), {builtin("std.core.Set", {param(0)})})}}),
        // Malformed: one parent whose argument repeats the parameter, so each
        // level shares its argument twice and the nesting grows by one.
        D::Interface::make({.nominalType = key("Dup"),
                            .typeParameters = parameters(1),
                            .directParents = {user(recursive(DUP), {builtin("std.core.Pair", {param(0), param(0)})})}}),
    };
}

class TypeRelations : public ::testing::Test {
protected:
    DefinitionId id(Member member) const { return {group_->id(), member}; }
    // Builds the link as an absolute id. The tests' types stand outside the group, where a
    // relative link such as recursive(BASE) would have nothing to refer to.
    CoreTypePtr type(Member member, std::vector<CoreTypePtr> arguments = {}, CoreNullability nullability = NON_NULL,
                     CoreValueCategory category = CoreValueCategory::POLYMORPHIC) const {
        return user(DefinitionReference::External::make(id(member)), std::move(arguments), category, nullability);
    }
    CoreTypePtr object(Member member, CoreNullability nullability = NON_NULL) const {
        return type(member, {}, nullability, CoreValueCategory::IDENTITY);
    }
    CoreTypePtr iterable(CoreTypePtr element) const { return type(ITERABLE, {std::move(element)}); }
    CoreTypePtr listOf(CoreTypePtr element, CoreNullability nullability = NON_NULL) const {
        return builtin("std.core.List", {std::move(element)}, CoreValueCategory::VALUE, nullability);
    }

    // Has to be declared before `relations_`, whose initialiser reads it.
    CoreDefinitionGroupPtr group_ =
        std::make_shared<const CoreDefinitionGroup>(CoreDefinitionGroup::assemble(fixtureMembers()));
    CoreTypeRelations relations_{CoreProgram({group_}).records()};
};

// A view that finds nothing is null. The guard turns that into a failed expectation instead of a
// null dereference, and two nulls do not count as equal.
bool same(const CoreTypePtr& left, const CoreTypePtr& right) { return left && right && *left == *right; }

// Arguments are filled in on the way up: Base gives Collection of Integer, and that gives Iterable
// of Integer.
TEST_F(TypeRelations, ViewsFollowParentsAndConformances) {
    EXPECT_TRUE(same(relations_.view(object(BASE), id(ITERABLE)), iterable(integerType())));
    EXPECT_TRUE(same(relations_.view(object(BASE), id(COLLECTION)), type(COLLECTION, {integerType()})));
    // The shorter path wins over the one through the parent class.
    EXPECT_TRUE(same(relations_.view(object(DERIVED), id(ITERABLE)), iterable(stringType())));
    EXPECT_TRUE(same(relations_.view(object(DERIVED), id(BASE)), object(BASE)));
    // A nullable type viewed as its own definition loses its nullability.
    EXPECT_TRUE(same(relations_.view(object(BASE, NULLABLE), id(BASE)), object(BASE)));
    // The caller's own type may be deep: only what the walk grows from it is bounded.
    CoreTypePtr deep = integerType();
    // Wraps Integer in 256 lists, as deep as the limit named in the test of endless supertypes. A
    // limit on total depth would therefore refuse this type; it has to count from where the walk
    // starts.
    for (int level = 0; level < 256; ++level) {
        deep = listOf(deep);
    }
    EXPECT_TRUE(same(relations_.view(type(COLLECTION, {deep}), id(ITERABLE)), iterable(deep)));
    // The list conformance binds its parameter to the deep element type, so this path has to cope
    // with the depth as well.
    EXPECT_TRUE(relations_.isAssignable(iterable(deep), listOf(deep)));
}

TEST_F(TypeRelations, BuiltinConformancesOfListsAndMaps) {
    EXPECT_TRUE(same(relations_.view(listOf(integerType()), id(ITERABLE)), iterable(integerType())));
    const CoreTypePtr map = builtin("std.core.Map", {stringType(), integerType()});
    // The conformance is written for a map of parameters 0 and 1. Matching binds them to String
    // and Integer, and the interface's argument becomes a pair of those two.
    EXPECT_TRUE(
        same(relations_.view(map, id(ITERABLE)), iterable(builtin("std.core.Pair", {stringType(), integerType()}))));
    // No conformance names Set, and the answer is null, not an error.
    EXPECT_EQ(relations_.view(builtin("std.core.Set", {integerType()}), id(ITERABLE)), nullptr);
    // A conformance of a nullable argument does not cover the non-null one.
    const CoreTypePtr nullableString = stringType()->asNullable();
    EXPECT_TRUE(same(relations_.view(listOf(nullableString), id(COLLECTION)), type(COLLECTION, {nullableString})));
    // The list of String does match the general list conformance, but that one leads only to
    // Iterable. The conformance to Collection asks for a nullable element, and a non-null String
    // does not match it.
    EXPECT_EQ(relations_.view(listOf(stringType()), id(COLLECTION)), nullptr);
    // The target comes first and the source second, here and in the other assignability checks.
    EXPECT_TRUE(relations_.isAssignable(iterable(integerType()), listOf(integerType())));
    EXPECT_FALSE(relations_.isAssignable(iterable(stringType()), listOf(integerType())));
}

// Finding no path is an ordinary result. Ping and Pong are each other's parent, so the walk must
// remember the instances it has seen or it would never stop.
TEST_F(TypeRelations, ViewsThatReachNothing) {
    EXPECT_EQ(relations_.view(type(PING), id(ITERABLE)), nullptr);  // a cycle ends the walk
    EXPECT_TRUE(same(relations_.view(type(PING), id(PONG)), type(PONG)));
    EXPECT_EQ(relations_.view(type(COLOR, {}, NON_NULL, CoreValueCategory::VALUE), id(ITERABLE)), nullptr);
    // These kinds have no definition to start from: a parameter, a dynamic type, a function and a
    // reference. Even the reference to a Base is not viewed as Base.
    for (const CoreTypePtr& other : std::vector<CoreTypePtr>{param(0), special(SpecialKind::DYNAMIC),
                                                             CoreType::Function::make(integerType(), {}, NON_NULL),
                                                             CoreType::Reference::make(object(BASE))}) {
        EXPECT_EQ(relations_.view(other, id(BASE)), nullptr) << other->toString();
    }
}

// Remembering seen instances does not help here, since each step makes a new one: Grow of Integer
// leads to Grow of List of Integer, then to Grow of List of List of Integer. Two limits are
// needed, one on nesting and one on the number of instances.
TEST_F(TypeRelations, EverGrowingSupertypesFailInsteadOfHanging) {
    const struct {
        Member start;
        std::string bound;
    } cases[] = {
        {GROW, "256 levels of type nesting"},
        {BRANCH, "10000 type instances"},
        {DUP, "256 levels of type nesting"},
    };
    for (const auto& c : cases) {
        const std::string text = outcome([&] { return relations_.view(type(c.start, {integerType()}), id(ITERABLE)); });
        // Only the two ends of the message are compared; the part in between is left open.
        EXPECT_TRUE(text.starts_with("StateError: supertype walk from ")) << text;
        EXPECT_TRUE(text.ends_with(" exceeds " + c.bound + ": the program's supertypes grow without end"))
            << text;
    }
}

// A table of target and source pairs, where the direction matters: Integer goes to Number but not
// the other way round. The types that several cases need are built first.
TEST_F(TypeRelations, AssignabilityRules) {
    const CoreTypePtr dynamic = special(SpecialKind::DYNAMIC);
    const CoreTypePtr existential = special(SpecialKind::EXISTENTIAL);
    const CoreTypePtr null = special(SpecialKind::NULL_);
    const CoreTypePtr voidType = special(SpecialKind::VOID);
    const CoreTypePtr any = builtin("std.core.Any", {}, CoreValueCategory::POLYMORPHIC);
    const CoreTypePtr number = builtin("std.core.Number", {}, CoreValueCategory::POLYMORPHIC);
    const CoreTypePtr nullableInteger = integerType()->asNullable();
    const CoreTypePtr reference = CoreType::Reference::make(integerType());
    const CoreTypePtr function = CoreType::Function::make(integerType(), {stringType()}, NON_NULL);
    // A function type with an existential return and no parameters accepts a function with any
    // signature. As soon as it lists a parameter, as in the next type, this rule no longer applies
    // and the return types must match.
    const CoreTypePtr anyFunction = CoreType::Function::make(existential, {}, NON_NULL);
    const CoreTypePtr oneParameterAny = CoreType::Function::make(existential, {stringType()}, NON_NULL);
    struct Case {
        const char* name;
        CoreTypePtr target;
        CoreTypePtr source;
        bool expected;
    };
    // Type arguments have to be equal, so a list of Integer is not a list of nullable Integer,
    // although Integer itself can be assigned to its nullable form. An existential argument is the
    // exception and accepts Integer. At the top level an existential target takes another
    // existential but not an Integer. Null needs a nullable target and is refused even by the null
    // type itself. For classes the view decides: Base is a Collection of Integer and therefore not
    // a Collection of String.
    const std::vector<Case> cases{
        {"dynamic target", dynamic, voidType, true},
        {"dynamic source", reference, dynamic, true},
        {"existential to existential", existential, existential, true},
        {"existential source", any, existential, false},
        {"existential target", existential, integerType(), false},
        {"null to nullable", nullableInteger, null, true},
        {"null to non-null", integerType(), null, false},
        {"null to null", null, null, false},
        {"nullable to non-null", integerType(), nullableInteger, false},
        {"non-null to nullable", nullableInteger, integerType(), true},
        {"function to any", any, function, true},
        {"reference to any", any, reference, true},
        {"integer to number", number, integerType(), true},
        {"long to number", number, builtin("std.core.Long"), true},
        {"float to number", number, builtin("std.core.Float"), true},
        {"double to number", number, builtin("std.core.Double"), true},
        {"number to integer", integerType(), number, false},
        {"list invariance", listOf(nullableInteger), listOf(integerType()), false},
        {"existential argument", listOf(existential), listOf(integerType()), true},
        {"any function type", anyFunction, function, true},
        {"existential return with a parameter", oneParameterAny, function, false},
        {"same function", oneParameterAny, oneParameterAny, true},
        {"parameter to itself", param(0), param(0), true},
        {"parameter to another", param(1), param(0), false},
        {"class to its interface", type(COLLECTION, {integerType()}), object(BASE), true},
        {"class to an unreached instance", type(COLLECTION, {stringType()}), object(BASE), false},
        {"subclass to nullable parent", object(BASE, NULLABLE), object(DERIVED), true},
        {"parent to subclass", object(DERIVED), object(BASE), false},
        {"existential interface argument", iterable(existential), object(DERIVED), true},
    };
    for (const Case& c : cases) {
        // The case name is attached because a failure in the loop would otherwise not show which
        // pair was wrong.
        EXPECT_EQ(relations_.isAssignable(c.target, c.source), c.expected) << c.name;
    }
}

TEST_F(TypeRelations, BuildingBlocks) {
    const CoreTypePtr nullableList = listOf(param(0), NULLABLE);
    const CoreTypePtr rebuilt = CoreTypeRelations::nonNullable(listOf(integerType()));
    EXPECT_TRUE(same(rebuilt, listOf(integerType())));
    // Only the outer nullability is dropped; the element type stays as it is.
    EXPECT_TRUE(same(CoreTypeRelations::nonNullable(nullableList), listOf(param(0))));
    const CoreTypePtr reference = CoreType::Reference::make(integerType());
    // A reference type has no nullability to remove, so the same object comes back. This compares
    // pointers, not values.
    EXPECT_EQ(CoreTypeRelations::nonNullable(reference), reference);

    CoreTypeRelations::Bindings bindings;
    // Parameter 0 occurs twice, the second time as nullable. The first place binds it to Integer.
    // In the second, nullable Integer meets the nullable parameter, which again means Integer, so
    // the two places agree.
    EXPECT_TRUE(CoreTypeRelations::matchTemplate(builtin("std.core.Map", {param(0), param(0, NULLABLE)}),
                                                 builtin("std.core.Map", {integerType(), integerType()->asNullable()}),
                                                 bindings));
    EXPECT_TRUE(same(bindings.at(0), integerType()));
    // matchTemplate works on the map it is given, so an earlier binding has to be cleared before
    // an unrelated match.
    bindings.clear();
    // The first argument asks for parameter 0 to be Integer and the second for String. One
    // parameter cannot be both, so the match fails.
    EXPECT_FALSE(CoreTypeRelations::matchTemplate(builtin("std.core.Map", {param(0), param(0)}),
                                                  builtin("std.core.Map", {integerType(), stringType()}), bindings));
    EXPECT_EQ(outcome([] { return CoreTypeRelations::nonNullable(nullptr); }), "MissingValueError");
    EXPECT_EQ(outcome([&] { return relations_.isAssignable(nullptr, integerType()); }), "MissingValueError");
}

TEST_F(TypeRelations, ResolvesAgainstKnownIds) {
    // A recursive link is read relative to the group of the id passed in, so Base's id and the
    // link to Collection give Collection's absolute id.
    EXPECT_EQ(relations_.resolve(id(BASE), static_cast<const DefinitionReference&>(*recursive(COLLECTION))),
              id(COLLECTION));
    // The members have indices 0 to 12, so 13 is the first that does not exist, and it is refused
    // instead of producing an id that leads nowhere.
    EXPECT_EQ(outcome([&] {
                  return relations_.resolve(id(BASE), static_cast<const DefinitionReference&>(*recursive(DUP + 1)));
              }),
              "ArgumentError: recursive definition reference is outside its group");
}

}  // namespace
}  // namespace vesk::core
