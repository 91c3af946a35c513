/*
 * Checks the value types that say where an annotation is applied, which place inside it is meant,
 * what it holds and which policy its declaration follows. A path is a list of steps, and a
 * reference site joins a path to an owner so that the pair can serve as a hash key. A policy is
 * computed from the marker interfaces that an annotation declaration reaches. The small builders
 * supply equal inputs on repeated calls, so equality is tested between separately built objects.
 * Many expected texts are exact, so a change to a toString breaks tests here.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "support/failures.hpp"
#include "core/annotation/annotation_application_id.hpp"
#include "core/annotation/annotation_path.hpp"
#include "core/annotation/annotation_policy.hpp"
#include "core/annotation/annotation_reference_site.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/core_type.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using Kind = CoreAnnotationPath::Kind;
using Step = CoreAnnotationPath::Step;
using Site = CoreAnnotationReferenceSite;

// Module and version are fixed, so two files made here differ by path alone; a test that needs
// another module builds its coordinate by hand.
coordinates::ModuleSourceCoordinate file(std::string path) { return {coordinates::ModuleCoordinate("ui", 11), std::move(path)}; }

// The type argument list is left empty even for "std.core.List", so tests built on this say
// nothing about element types. Name and nullability are the two things a caller can vary.
CoreTypePtr builtin(const char* name, CoreNullability nullability = CoreNullability::NON_NULL) {
    return CoreType::Declared::make(CoreTypeConstructor::Builtin::make(BuiltinTypeId(name)), {},
                                    CoreValueCategory::VALUE, nullability);
}

// child returns a longer path instead of changing its receiver. The checks on empty and one come
// after two has been derived from them, so a step appended in place would show up as an extra
// entry.
TEST(CoreAnnotationPath, ChildAppendsAndLeavesTheReceiver) {
    const CoreAnnotationPath empty;
    const CoreAnnotationPath one = empty.child(Kind::VALUE, 0);
    const CoreAnnotationPath two = one.child(Kind::LIST_ITEM, 3);
    EXPECT_TRUE(empty.steps().empty());
    EXPECT_EQ(one.steps(), std::vector<Step>{Step(Kind::VALUE, 0)});
    EXPECT_EQ(two.steps(), (std::vector<Step>{Step(Kind::VALUE, 0), Step(Kind::LIST_ITEM, 3)}));
    EXPECT_EQ(two.toString(), "CoreAnnotationPath[steps=[Step[kind=VALUE, index=0], Step[kind=LIST_ITEM, index=3]]]");
    EXPECT_EQ(empty.toString(), "CoreAnnotationPath[steps=[]]");
}

// A negative index gives the same message by three routes: building a step directly, extending a
// path, and extending the path of a site. outcome turns the thrown error into "Type: message" text
// for comparison.
TEST(CoreAnnotationPath, NegativeIndexIsRefusedEverywhere) {
    const std::string message = "ArgumentError: annotation path index must not be negative";
    EXPECT_EQ(outcome([] { Step(Kind::VALUE, -1); }), message);
    EXPECT_EQ(outcome([] { (void)CoreAnnotationPath().child(Kind::FIELD, -1); }), message);
    const Site site(Site::Metadata::make({file("ui/a.vesk"), 0}), {});
    EXPECT_EQ(outcome([&] { (void)site.child(Kind::VALUE, -1); }), message);
}

TEST(CoreAnnotationPath, OrdersLexicographicallyWithPrefixFirst) {
    const CoreAnnotationPath value0 = CoreAnnotationPath().child(Kind::VALUE, 0);
    // The longer path still sorts before value1, because the first steps already differ (VALUE 0
    // against VALUE 1) and length matters only when one path is a prefix of the other.
    const CoreAnnotationPath value0Item0 = value0.child(Kind::LIST_ITEM, 0);
    const CoreAnnotationPath value1 = CoreAnnotationPath().child(Kind::VALUE, 1);
    const CoreAnnotationPath field3 = CoreAnnotationPath().child(Kind::FIELD, 3);
    EXPECT_LT(value0, value0Item0);
    EXPECT_LT(value0Item0, value1);
    EXPECT_LT(field3, value0);  // kind before index
    EXPECT_LT(CoreAnnotationPath(), field3);
    EXPECT_EQ(value0 <=> CoreAnnotationPath().child(Kind::VALUE, 0), std::strong_ordering::equal);
    // Together with the checks above this fixes the order of three kinds as PARAMETER, FIELD,
    // VALUE; reordering the enumerators would change how paths sort.
    EXPECT_LT(Step(Kind::PARAMETER, 9), Step(Kind::FIELD, 0));
}

TEST(CoreAnnotationApplicationId, OrdersByFileThenOrdinal) {
    const CoreAnnotationApplicationId a0(file("ui/a.vesk"), 0);
    const CoreAnnotationApplicationId a5(file("ui/a.vesk"), 5);
    const CoreAnnotationApplicationId b0(file("ui/b.vesk"), 0);
    EXPECT_LT(a0, a5);
    EXPECT_LT(a5, b0);  // file first, whatever the ordinal
    // Module comes before path and ordinal: "std" sorts before "ui", so this id is the smallest in
    // spite of its path "z.vesk" and ordinal 9.
    EXPECT_LT(CoreAnnotationApplicationId({coordinates::ModuleCoordinate("std", 1), "z.vesk"}, 9), a0);
    EXPECT_EQ(a5.toString(),
              "CoreAnnotationApplicationId[source=ModuleSourceCoordinate[module=ModuleCoordinate[name=ui, "
              "version=11], relativePath=ui/a.vesk], ordinal=5]");
}

// A site reached by calling child on an application's root site must be interchangeable with one
// built from a complete path. Lookups in an unordered map depend on both equality and hash code,
// so both are checked before the lookup itself.
TEST(CoreAnnotationReferenceSite, ChildSiteFindsTheBuiltEntry) {
    const Site built(Site::Metadata::make({file("ui/a.vesk"), 2}), CoreAnnotationPath().child(Kind::VALUE, 0));
    std::unordered_map<Site, int> occurrences{{built, 7}};
    const Site application(Site::Metadata::make({file("ui/a.vesk"), 2}), {});
    const Site child = application.child(Kind::VALUE, 0);
    EXPECT_EQ(child, built);
    EXPECT_EQ(child.hashCode(), built.hashCode());
    // at throws when the key is absent, so a mismatch in hash or equality fails here rather than
    // inserting a default entry as operator[] would.
    EXPECT_EQ(occurrences.at(child), 7);
    EXPECT_TRUE(application.path().steps().empty());
    EXPECT_NE(application, child);

    const DefinitionId id(DefinitionGroupId(ContentHash::of(ContentHash::Bytes{})), 1);
    // The path is the same as in built and only the owner is of another kind, so this shows that
    // the owner takes part in equality.
    const Site inDefinition(Site::Definition::make(DefinitionOccurrenceId(id, 0)), built.path());
    EXPECT_NE(inDefinition, built);
}

TEST(CoreAnnotationReferenceSite, TextsAndMissingOwner) {
    const Site site(Site::Metadata::make({file("ui/a.vesk"), 2}), CoreAnnotationPath().child(Kind::VALUE, 0));
    EXPECT_EQ(site.toString(),
              "CoreAnnotationReferenceSite[owner=Metadata[application=CoreAnnotationApplicationId[source="
              "ModuleSourceCoordinate[module=ModuleCoordinate[name=ui, version=11], relativePath=ui/a.vesk], "
              "ordinal=2]], path=CoreAnnotationPath[steps=[Step[kind=VALUE, index=0]]]]");
    const DefinitionId id(DefinitionGroupId(ContentHash::of(ContentHash::Bytes{})), 1);
    // The expected text is put together from id.toString(), so the digest inside the id need not
    // be spelled out here.
    EXPECT_EQ(Site::Definition::make(DefinitionOccurrenceId(id, 3))->toString(),
              "Definition[occurrence=DefinitionOccurrenceId[representative=" + id.toString() + ", ordinal=3]]");
    EXPECT_EQ(outcome([] { Site(nullptr, {}); }), "MissingValueError: owner");
}

// Equality covers the type with its nullability as well as the value: a nullable String holding
// "id" differs from a non-null one, and "id" differs from "ID".
TEST(CoreAnnotationValue, EqualityTextAndChecks) {
    using Value = CoreAnnotationValue;
    const Value name(builtin("std.core.String"), Value::Literal::make({"id"}));
    EXPECT_EQ(name, Value(builtin("std.core.String"), Value::Literal::make({"id"})));
    EXPECT_EQ(name.hashCode(), Value(builtin("std.core.String"), Value::Literal::make({"id"})).hashCode());
    EXPECT_NE(name, Value(builtin("std.core.String", CoreNullability::NULLABLE), Value::Literal::make({"id"})));
    EXPECT_NE(name, Value(builtin("std.core.String"), Value::Literal::make({"ID"})));

    const Value null(builtin("std.core.String", CoreNullability::NULLABLE), Value::Null::instance());
    EXPECT_EQ(null.value()->toString(), "INSTANCE");
    EXPECT_EQ(null.toString(), "CoreAnnotationValue[type=" + null.type()->toString() + ", value=INSTANCE]");
    // A literal with the text "null" stays distinct from the null value, even under the same
    // nullable type.
    EXPECT_NE(null, Value(null.type(), Value::Literal::make({"null"})));

    const Value list(builtin("std.core.List"), Value::ListValue::make({{name, name}}));
    EXPECT_EQ(list.value()->toString(), "ListValue[values=[" + name.toString() + ", " + name.toString() + "]]");
    // Lists of one and two equal entries differ, so duplicates count and are not folded together.
    EXPECT_NE(list, Value(builtin("std.core.List"), Value::ListValue::make({{name}})));
    EXPECT_EQ(Value::Literal::make({"id"})->toString(), "Literal[value=id]");

    const auto reference = CoreAnnotationReference::ClassReference::make({builtin("std.core.Integer")});
    EXPECT_TRUE(reference->isReference());
    EXPECT_EQ(reference->toString(), "ClassReference[reflectedType=" + builtin("std.core.Integer")->toString() + "]");
    // The stars compare the references themselves; without them the comparison would be between
    // the pointers that make returned.
    EXPECT_EQ(*reference, *CoreAnnotationReference::ClassReference::make({builtin("std.core.Integer")}));

    const auto callable = CoreAnnotationReference::CallableReference::make(
        {DefinitionReference::RecursiveMember::make(1), {builtin("std.core.Integer")}, {}, true});
    EXPECT_EQ(callable->toString(),
              "CallableReference[callable=RecursiveMember[memberIndex=1], receiverTypeArguments=[" +
                  builtin("std.core.Integer")->toString() + "], reifiedArguments=[], virtual=true]");
    // Everything but the last field matches, so the virtual flag alone makes the two references
    // unequal.
    EXPECT_NE(*callable,
              *CoreAnnotationReference::CallableReference::make(
                  {DefinitionReference::RecursiveMember::make(1), {builtin("std.core.Integer")}, {}, false}));
    EXPECT_EQ(outcome([] { return CoreAnnotationReference::CallableReference::make({}); }),
              "MissingValueError: callable");

    // Both arguments are null and the type is the one reported, so it is checked before the value.
    EXPECT_EQ(outcome([] { Value(nullptr, nullptr); }), "MissingValueError: type");
    EXPECT_EQ(outcome([] { Value(builtin("std.core.String"), nullptr); }), "MissingValueError: value");
}

// Builds the key by which a marker interface is recognised. Module, package and name can each be
// varied, so a test can make a key with a marker's name that belongs elsewhere; the defaults are
// those of the real markers.
CoreNominalTypeKey marker(const char* name, const char* module = "std", const char* package = "std.annotation") {
    return {coordinates::ModuleCoordinate(module, 1), package, name, CoreVisibility::PUBLIC, std::nullopt};
}

TEST(CoreAnnotationPolicy, FollowsTheMarkerInterfacesReached) {
    // An interceptor annotation: its interface extends ParameterInterceptor and
    // FieldInterceptor, which extend ParameterTarget and FieldTarget.
    const std::vector<CoreNominalTypeKey> reached{
        marker("Interceptor", "ui", "ui.kit"),
        marker("ParameterInterceptor"),
        marker("FieldInterceptor"),
        marker("ParameterTarget"),
        marker("FieldTarget"),
        marker("SourceRetention"),
        marker("FieldTarget"),
    };
    // Targets come out in enumerator order and once each: PARAMETER is reached before FIELD and
    // FIELD twice, yet the result is FIELD, PARAMETER. The interceptor keys in the list add
    // nothing to the policy themselves.
    const auto policy = CoreAnnotationPolicy::fromMarkerInterfaces(reached);
    EXPECT_EQ(policy.targets(), (std::vector<AnnotationTarget>{AnnotationTarget::FIELD, AnnotationTarget::PARAMETER}));
    EXPECT_EQ(policy.retention(), AnnotationRetention::SOURCE);
    EXPECT_FALSE(policy.repeatable());
    EXPECT_TRUE(policy.allows(AnnotationTarget::PARAMETER));
    EXPECT_FALSE(policy.allows(AnnotationTarget::TYPE));
    EXPECT_EQ(policy.toString(),
              "CoreAnnotationPolicy[targets=[FIELD, PARAMETER], retention=SOURCE, repeatable=false, inherited=false]");

    // Neither TypeTarget key counts, one being in module "ui" and the other in package
    // "std.other", so the targets stay empty. An empty target set is accepted, whereas a missing
    // retention is not.
    const auto repeatable = CoreAnnotationPolicy::fromMarkerInterfaces(std::vector<CoreNominalTypeKey>{
        marker("RepeatableAnnotation"), marker("InheritedAnnotation"), marker("RuntimeRetention"),
        marker("TypeTarget", "ui"), marker("TypeTarget", "std", "std.other")});
    EXPECT_EQ(repeatable, CoreAnnotationPolicy({}, AnnotationRetention::RUNTIME, true, true));
}

// Order and repetition in the constructor's list do not matter: LOCAL, PACKAGE, LOCAL equals
// PACKAGE, LOCAL and prints that way.
TEST(CoreAnnotationPolicy, TargetsAreASetPrintedAscending) {
    const CoreAnnotationPolicy policy({AnnotationTarget::LOCAL, AnnotationTarget::PACKAGE, AnnotationTarget::LOCAL},
                                      AnnotationRetention::BINARY, false, false);
    EXPECT_EQ(policy, CoreAnnotationPolicy({AnnotationTarget::PACKAGE, AnnotationTarget::LOCAL},
                                           AnnotationRetention::BINARY, false, false));
    EXPECT_EQ(policy.toString(),
              "CoreAnnotationPolicy[targets=[PACKAGE, LOCAL], retention=BINARY, repeatable=false, inherited=false]");
}

// No retention and two different ones are refused with the same message; there is no default to
// fall back on.
TEST(CoreAnnotationPolicy, NeedsExactlyOneRetention) {
    const std::string message = "ArgumentError: annotation declaration must reach exactly one retention interface";
    EXPECT_EQ(
        outcome([] { (void)CoreAnnotationPolicy::fromMarkerInterfaces(std::vector{marker("TypeTarget")}); }),
        message);
    EXPECT_EQ(outcome([] {
                  (void)CoreAnnotationPolicy::fromMarkerInterfaces(
                      std::vector{marker("RuntimeRetention"), marker("SourceRetention")});
              }),
              message);
}

}  // namespace
}  // namespace vesk::core
