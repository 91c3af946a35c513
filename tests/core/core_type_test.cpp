/*
 * Exercises the core type model: construction checks, nullability, substitution of type
 * parameters, rewriting of definition links, printed text and use as map keys. The small helpers
 * build non-null types by default, and the tests pass them through make, asNullable, substitute,
 * mapLinks or absolute and compare the outcome. Comparing two pointers asks whether they are the
 * same object, while comparing what they point to asks whether the structure is equal; many
 * expectations depend on that difference. Failures are read as text through outcome.
 */
#include "core/core_type.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core_types.hpp"
#include "core/nominal_type_key.hpp"
#include "support/failures.hpp"
#include "core/runtime_type.hpp"
#include "core/type_parameter.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using Declared = CoreType::Declared;
using Function = CoreType::Function;
using Parameter = CoreType::Parameter;
using Reference = CoreType::Reference;
using Special = CoreType::Special;
using SpecialKind = CoreType::SpecialKind;
using External = DefinitionReference::External;
using RecursiveMember = DefinitionReference::RecursiveMember;
constexpr auto NON_NULL = CoreNullability::NON_NULL;
constexpr auto NULLABLE = CoreNullability::NULLABLE;

const std::string hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

CoreTypeConstructorPtr builtin(const std::string& name) {
    return CoreTypeConstructor::Builtin::make(BuiltinTypeId(name));
}

// The category is fixed to VALUE and shows in the printed text, so TextForms depends on it.
// Nullability comes before the arguments here, but after them in userType.
CoreTypePtr builtinType(const std::string& name, CoreNullability nullability = NON_NULL,
                        std::vector<CoreTypePtr> arguments = {}) {
    return Declared::make(builtin(name), std::move(arguments), CoreValueCategory::VALUE, nullability);
}

CoreTypePtr userType(CoreDefinitionLinkPtr link, std::vector<CoreTypePtr> arguments = {},
                     CoreNullability nullability = NON_NULL) {
    return Declared::make(CoreTypeConstructor::User::make(std::move(link)), std::move(arguments),
                          CoreValueCategory::IDENTITY, nullability);
}

CoreTypePtr parameter(std::int32_t index, CoreNullability nullability = NON_NULL) {
    return Parameter::make(index, nullability);
}

// Several cases break more than one rule, and the expected message shows which check comes first.
// The declared type without a constructor also has a null argument and the category DYNAMIC, yet
// the constructor is reported; with a constructor present, the null argument is reported before
// the category VOID.
TEST(CoreType, ConstructionChecksInOrder) {
    const CoreTypePtr string = builtinType("std.core.String");
    const CoreTypePtr nullableString = builtinType("std.core.String", NULLABLE);
    struct Case {
        const char* name;
        // Building is put off until outcome calls it; done while the table is filled, the first
        // refused type would throw out of the test.
        std::function<CoreTypePtr()> build;
        std::string expected;
    };
    // A reference to the NULL_ special type is accepted because that type answers false to
    // isNullable, while a type marked NULLABLE or another reference is refused as target.
    const std::vector<Case> cases = {
        {"declared", [&] { return builtinType("std.core.String"); }, "ok"},
        {"declared without constructor",
         [&] { return Declared::make(nullptr, {nullptr}, CoreValueCategory::DYNAMIC, NON_NULL); },
         "MissingValueError: constructor"},
        {"absent argument before category",
         [&] { return Declared::make(builtin("std.core.List"), {nullptr}, CoreValueCategory::VOID, NON_NULL); },
         "MissingValueError"},
        {"dynamic category",
         [&] { return Declared::make(builtin("std.core.Any"), {}, CoreValueCategory::DYNAMIC, NON_NULL); },
         "ArgumentError: declared core types require a concrete value category"},
        {"void category",
         [&] { return Declared::make(builtin("std.core.Any"), {}, CoreValueCategory::VOID, NULLABLE); },
         "ArgumentError: declared core types require a concrete value category"},
        {"polymorphic category",
         [&] { return Declared::make(builtin("std.core.Any"), {}, CoreValueCategory::POLYMORPHIC, NON_NULL); },
         "ok"},
        {"function without return type", [&] { return Function::make(nullptr, {nullptr}, NON_NULL); },
         "MissingValueError: returnType"},
        {"function with absent parameter", [&] { return Function::make(string, {string, nullptr}, NON_NULL); },
         "MissingValueError"},
        {"parameter -1", [&] { return parameter(-1); },
         "ArgumentError: type parameter index must not be negative"},
        {"parameter 0", [&] { return parameter(0); }, "ok"},
        {"reference without target", [&] { return Reference::make(nullptr); }, "MissingValueError: target"},
        {"reference to nullable", [&] { return Reference::make(nullableString); },
         "ArgumentError: reference target must be non-reference and non-nullable"},
        {"reference to reference", [&] { return Reference::make(Reference::make(string)); },
         "ArgumentError: reference target must be non-reference and non-nullable"},
        {"reference to null type", [&] { return Reference::make(Special::make(SpecialKind::NULL_)); }, "ok"},
        {"user without link", [&] { return userType(nullptr); }, "MissingValueError: definition"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.build), c.expected) << c.name;
    }
}

TEST(CoreType, OtherRecordChecks) {
    EXPECT_EQ(outcome([] { return BuiltinTypeId("   "); }), "ArgumentError: builtin type id must not be blank");
    EXPECT_EQ(outcome([] { return BuiltinTypeId(""); }), "ArgumentError: builtin type id must not be blank");
    EXPECT_EQ(outcome([] { return BuiltinTypeId("\xc2\xa0"); }), "ok");  // a no-break space is not blank
    EXPECT_EQ(outcome([] { return CoreTypeParameter(-1, std::nullopt, std::nullopt); }),
              "ArgumentError: type parameter index must not be negative");
    EXPECT_EQ(outcome([] { return CoreRuntimeType(nullptr, {}); }), "MissingValueError: template");
    // The captures (0, 1) and (0, 2) differ as pairs but share type parameter index 0, so
    // uniqueness goes by that index and not by the whole pair.
    EXPECT_EQ(outcome([] { return CoreRuntimeType(parameter(0), {{0, 1}, {0, 2}}); }),
              "ArgumentError: runtime type captures must be unique");
    EXPECT_EQ(outcome([] { return CoreRuntimeType(parameter(0), {}); }), "ok");
    EXPECT_LT(BuiltinTypeId("std.core.Any"), BuiltinTypeId("std.core.Array"));
}

TEST(CoreType, RuntimeTypeSortsItsCaptures) {
    // The captures are given as 1, 0 and must be held as 0, 1, so that two runtime types with the
    // same captures in another order are equal and hash alike.
    const CoreRuntimeType unordered(parameter(0), {{1, 3}, {0, 2}});
    const CoreRuntimeType ordered(parameter(0), {{0, 2}, {1, 3}});
    ASSERT_EQ(unordered.captures().size(), 2u);
    EXPECT_EQ(unordered.captures()[0], CoreTypeCapture(0, 2));
    EXPECT_EQ(unordered, ordered);
    EXPECT_EQ(unordered.hashCode(), ordered.hashCode());
    EXPECT_EQ(ordered.toString(),
              "CoreRuntimeType[template=Parameter[index=0, nullability=NON_NULL], captures=["
              "CoreTypeCapture[typeParameterIndex=0, localIndex=2], CoreTypeCapture[typeParameterIndex=1, localIndex=3]]]");
}

TEST(CoreType, Nullability) {
    const CoreTypePtr string = builtinType("std.core.String");
    const CoreTypePtr nullString = builtinType("std.core.String", NULLABLE);
    const CoreTypePtr nullFunction = Function::make(string, {}, NULLABLE);
    const CoreTypePtr nullParameter = parameter(1, NULLABLE);
    const CoreTypePtr reference = Reference::make(string);
    EXPECT_FALSE(string->isNullable());
    EXPECT_TRUE(nullString->isNullable());
    EXPECT_FALSE(reference->isNullable());
    // Even the null type is not nullable in this sense: special types carry no nullability mark,
    // and asking for a nullable one gives back the same object instead of failing as a reference
    // does.
    for (const SpecialKind kind : {SpecialKind::VOID, SpecialKind::NULL_, SpecialKind::DYNAMIC, SpecialKind::EXISTENTIAL}) {
        const CoreTypePtr special = Special::make(kind);
        EXPECT_FALSE(special->isNullable());
        EXPECT_EQ(special->asNullable(), special);  // the very same object
    }
    // Already nullable: the very same object.
    EXPECT_EQ(nullString->asNullable(), nullString);
    EXPECT_EQ(nullFunction->asNullable(), nullFunction);
    EXPECT_EQ(nullParameter->asNullable(), nullParameter);
    // Otherwise a new nullable one.
    EXPECT_EQ(*string->asNullable(), *nullString);
    EXPECT_EQ(*parameter(1)->asNullable(), *nullParameter);
    EXPECT_EQ(*Function::make(string, {}, NON_NULL)->asNullable(), *nullFunction);
    EXPECT_EQ(outcome([&] { return reference->asNullable(); }), "StateError: reference types cannot be nullable");
}

TEST(CoreType, Substitute) {
    const CoreTypePtr string = builtinType("std.core.String");
    const CoreTypePtr nullString = builtinType("std.core.String", NULLABLE);
    // Index 0 gives String, 1 a nullable String and 2 a reference; the expectations below pick an
    // index for the nullability of its replacement.
    const std::vector<CoreTypePtr> replacements = {string, nullString, Reference::make(string)};
    const CoreType::Substitutions byList = [&](std::int32_t index) { return replacements.at(static_cast<std::size_t>(index)); };
    // A null answer is an error only when a parameter asks for it, so this also serves to show
    // which types never ask.
    const CoreType::Substitutions answersNothing = [](std::int32_t) { return CoreTypePtr(); };

    // Nullability adds up: a NULLABLE parameter makes the non-null String nullable, and in the
    // next line a non-null parameter leaves the nullable String as it is. Neither side can take
    // the mark away.
    EXPECT_EQ(*parameter(0, NULLABLE)->substitute(byList), *nullString);
    EXPECT_EQ(*parameter(1)->substitute(byList), *nullString);
    EXPECT_EQ(*parameter(0)->substitute(byList), *string);
    // The NULLABLE mark is applied to the replacement under the same rule as asNullable, so a
    // reference put in place of a nullable parameter fails.
    EXPECT_EQ(outcome([&] { return parameter(2, NULLABLE)->substitute(byList); }),
              "StateError: reference types cannot be nullable");
    EXPECT_EQ(outcome([&] { return parameter(0)->substitute(answersNothing); }),
              "MissingValueError: type parameter substitution");
    EXPECT_EQ(outcome([&] { return parameter(0)->substitute(nullptr); }), "MissingValueError: substitutions");
    // Reference::make accepted the non-null parameter 1, but the target becomes a nullable String
    // once replaced, so the target rule has to hold again for the rebuilt reference.
    EXPECT_EQ(outcome([&] { return Reference::make(parameter(1))->substitute(byList); }),
              "ArgumentError: reference target must be non-reference and non-nullable");

    const CoreTypePtr list = builtinType("std.core.List", NON_NULL, {parameter(0)});
    EXPECT_EQ(*list->substitute(byList), *builtinType("std.core.List", NON_NULL, {string}));
    const CoreTypePtr function = Function::make(parameter(1), {parameter(0)}, NULLABLE);
    EXPECT_EQ(*function->substitute(byList), *Function::make(nullString, {string}, NULLABLE));
    // Special comes back as the very same object; declared types are rebuilt.
    const CoreTypePtr dynamic = Special::make(SpecialKind::DYNAMIC);
    EXPECT_EQ(dynamic->substitute(answersNothing), dynamic);
    // String has no type parameter, so the null answers are never met; the result is still a new
    // object with equal structure.
    const CoreTypePtr rebuilt = string->substitute(answersNothing);
    EXPECT_NE(rebuilt, string);
    EXPECT_EQ(*rebuilt, *string);
}

TEST(CoreType, MapLinksVisitsConstructorsDepthFirst) {
    const auto link = [](std::int32_t member) -> CoreDefinitionLinkPtr { return RecursiveMember::make(member); };
    // Outer<Inner<1>, Function(returns 2, takes 3)>
    const CoreTypePtr type = userType(
        link(0), {userType(link(1)), Function::make(userType(link(2)), {userType(link(3)), parameter(0)}, NON_NULL)});
    std::vector<std::int32_t> visited;
    const DefinitionId owner = DefinitionId::parse(hex + ":0");
    const CoreTypePtr mapped = CoreTypes::mapLinks(type, [&](const CoreDefinitionLinkPtr& each) -> CoreDefinitionLinkPtr {
        // The cast holds because every link in this type was made as a RecursiveMember; another
        // kind of link would make it undefined behaviour.
        const auto member = static_cast<const RecursiveMember&>(*each).memberIndex();
        visited.push_back(member);
        // Adding 10 makes a mapped link differ from its source in both kind and number: member 3
        // becomes the external member 13, so a link left as it was cannot go unnoticed.
        return External::make(DefinitionId(owner.group(), member + 10));
    });
    EXPECT_EQ(visited, (std::vector<std::int32_t>{0, 1, 2, 3}));
    const auto external = [&](std::int32_t member) -> CoreDefinitionLinkPtr {
        return External::make(DefinitionId(owner.group(), member));
    };
    EXPECT_EQ(*mapped, *userType(external(10), {userType(external(11)),
                                                Function::make(userType(external(12)), {userType(external(13)), parameter(0)}, NON_NULL)}));

    // Parameters and specials come back as the same objects; built-in
    // constructors too.
    const CoreTypePtr p = parameter(0);
    // This mapper throws when called, so a type that comes back also proves that no link was
    // handed to it.
    const auto fails = [](const CoreDefinitionLinkPtr&) -> CoreDefinitionLinkPtr { throw base::StateError(std::string("unexpected")); };
    EXPECT_EQ(CoreTypes::mapLinks(p, fails), p);
    const CoreTypePtr list = builtinType("std.core.List", NON_NULL, {p});
    // Whether the list itself is a new object is left open: it is compared by structure, and only
    // its constructor must be the same object.
    const CoreTypePtr mappedList = CoreTypes::mapLinks(list, fails);
    EXPECT_EQ(*mappedList, *list);
    EXPECT_EQ(mappedList->as<Declared>().constructor(), list->as<Declared>().constructor());
    EXPECT_EQ(outcome([&] { return CoreTypes::mapLinks(nullptr, fails); }), "MissingValueError: type");
    EXPECT_EQ(outcome([&] { return CoreTypes::mapLinks(p, nullptr); }), "MissingValueError: mapper");
}

// Treats every member index as existing in the group and leaves the rest to the reference's own
// resolve. The counter is mutable because resolve is const, and it lets a test prove that no link
// was looked up.
class GroupResolver final : public DefinitionResolver {
public:
    mutable int calls = 0;
    DefinitionId resolve(const DefinitionId& owner, const DefinitionReference& reference) const override {
        ++calls;
        return reference.resolve(owner, [](const DefinitionId&) { return true; });
    }
};

TEST(CoreType, AbsoluteMakesEveryLinkExternal) {
    const DefinitionId owner = DefinitionId::parse(hex + ":0");
    const GroupResolver program;
    // Member 3 is relative to the group of its owner, so with the owner in group hex it becomes
    // the external id hex:3; the built-in argument comes through unchanged.
    const CoreTypePtr type = userType(RecursiveMember::make(3), {builtinType("std.core.String")});
    const CoreTypePtr absolute = CoreTypes::absolute(type, owner, program);
    EXPECT_EQ(*absolute, *userType(External::make(DefinitionId::parse(hex + ":3")), {builtinType("std.core.String")}));

    const CoreTypePtr pending = userType(PendingDefinitionReference::make("Missing"));
    EXPECT_EQ(outcome([&] { return CoreTypes::absolute(pending, owner, program); }),
              "ArgumentError: canonical core type contains a pending reference");
    // Reset because the calls above may have counted; from here the count belongs to a type made
    // of built-ins alone, which must never reach the resolver.
    program.calls = 0;
    const CoreTypePtr plain = builtinType("std.core.List", NON_NULL, {builtinType("std.core.Long")});
    EXPECT_EQ(*CoreTypes::absolute(plain, owner, program), *plain);
    EXPECT_EQ(program.calls, 0);
}

TEST(CoreType, TextForms) {
    const CoreDefinitionLinkPtr link = External::make(DefinitionId::parse(hex + ":1"));
    const CoreTypePtr string = builtinType("std.core.String");
    EXPECT_EQ(string->toString(),
              "Declared[constructor=Builtin[id=BuiltinTypeId[value=std.core.String]], arguments=[], category=VALUE, "
              "nullability=NON_NULL]");
    EXPECT_EQ(userType(link, {parameter(0)}, NULLABLE)->toString(),
              "Declared[constructor=User[definition=External[definition=" + hex +
                  ":1]], arguments=[Parameter[index=0, nullability=NON_NULL]], category=IDENTITY, nullability=NULLABLE]");
    EXPECT_EQ(Function::make(Special::make(SpecialKind::VOID), {parameter(1, NULLABLE)}, NON_NULL)->toString(),
              "Function[returnType=Special[kind=VOID], parameterTypes=[Parameter[index=1, nullability=NULLABLE]], "
              "nullability=NON_NULL]");
    EXPECT_EQ(Reference::make(parameter(2))->toString(), "Reference[target=Parameter[index=2, nullability=NON_NULL]]");
    // The printed name is NULL without the underscore that the C++ name needs, NULL being a macro.
    EXPECT_EQ(Special::make(SpecialKind::NULL_)->toString(), "Special[kind=NULL]");
    EXPECT_EQ(CoreTypeParameter(0, string, std::nullopt).toString(),
              "CoreTypeParameter[index=0, upperBound=Optional[" + string->toString() + "], defaultType=Optional.empty]");

    // This PRIVATE key carries a source path, which appears in the text but not in the qualified
    // name; that name joins just package and name with a dot and leaves the module out.
    const CoreNominalTypeKey key(coordinates::ModuleCoordinate("ui.desktop", 9), "ui.desktop.javafx.beans.binding",
                                 "NumberExpressionBindingValue", CoreVisibility::PRIVATE,
                                 "ui/desktop/javafx/beans/binding/NumberExpression.vesk");
    EXPECT_EQ(key.toString(),
              "CoreNominalTypeKey[module=ModuleCoordinate[name=ui.desktop, version=9], "
              "packageName=ui.desktop.javafx.beans.binding, name=NumberExpressionBindingValue, visibility=PRIVATE, "
              "privateSourcePath=Optional[ui/desktop/javafx/beans/binding/NumberExpression.vesk]]");
    EXPECT_EQ(key.qualifiedName(), "ui.desktop.javafx.beans.binding.NumberExpressionBindingValue");
    const CoreNominalTypeKey bare(coordinates::ModuleCoordinate("std", 1), "", "Main", CoreVisibility::PUBLIC, std::nullopt);
    EXPECT_EQ(bare.qualifiedName(), "Main");
    EXPECT_NE(key, bare);
}

TEST(CoreType, StructuralEqualityAsMapKey) {
    // With the two functors, keys are hashed and compared by the types they point to. With the
    // pointer's own hash and equality, the freshly built keys in the lookups below would find
    // nothing.
    std::unordered_map<CoreTypePtr, int, CoreTypeHash, CoreTypeEqual> index;
    index[builtinType("std.core.List", NON_NULL, {builtinType("std.core.String")})] = 1;
    index[builtinType("std.core.List", NULLABLE, {builtinType("std.core.String")})] = 2;
    index[parameter(0)] = 3;
    EXPECT_EQ(index.at(builtinType("std.core.List", NON_NULL, {builtinType("std.core.String")})), 1);
    EXPECT_EQ(index.at(builtinType("std.core.List", NULLABLE, {builtinType("std.core.String")})), 2);
    EXPECT_EQ(index.at(parameter(0)), 3);
    EXPECT_EQ(index.count(parameter(0, NULLABLE)), 0u);
    // Kinds with alike components differ.
    EXPECT_NE(*parameter(0), *Special::make(SpecialKind::VOID));
    // The as call checks the kind and throws on a mismatch, so a wrong guess does not read the
    // object as another type.
    EXPECT_EQ(outcome([&] { return parameter(0)->as<Declared>().arguments().size(); }),
              "StateError: core type is not Declared");
}

}  // namespace
}  // namespace vesk::core
