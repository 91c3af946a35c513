/*
 * Tests how CoreRuntimeSchema turns a program's definitions into type contracts, gathers the
 * contracts a type can reach into a fingerprint, and judges which field types and type parameters
 * count as migrated. Fixture builds one small program, takes the runtime identity from the builder
 * and derives the schema from that identity. Types are mostly written with the builder's source
 * ids and pass through the fixture's accessors into runtime form before the schema sees them. Two
 * programs are compared through runtime ids, which they share. The migration rules and the
 * hand-built contracts are exercised directly, without a schema.
 */
#include "core/schema/runtime_schema.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core_types.hpp"
#include "core/fixtures.hpp"
#include "core/identity/program_builder.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using testing::integerType;
using testing::Member;
using testing::userType;
using D = CoreDefinition;
using Role = CoreDefinitionRole;
using Schema = CoreRuntimeSchema;

// Every nominal type of the fixture lives in package ui of module ui at version 11, so two keys
// made here differ by name alone.
CoreNominalTypeKey key(const char* name) {
    return {coordinates::ModuleCoordinate("ui", 11), "ui", name, CoreVisibility::PUBLIC, std::nullopt};
}

// Takes the arguments before the nullability, the reverse of testing::builtinType, so that
// containers such as List<Node> can be written without spelling out NON_NULL.
CoreTypePtr builtin(const char* name, std::vector<CoreTypePtr> arguments = {},
                    CoreNullability nullability = CoreNullability::NON_NULL) {
    return testing::builtinType(name, nullability, std::move(arguments));
}

// The ordinal is passed in and not taken from the field's place in its vector. Code that reorders
// fields must decide whether the ordinals move along.
CoreField field(const char* name, CoreTypePtr type, std::int32_t ordinal) {
    return CoreField({.name = name, .ordinal = ordinal, .type = std::move(type)});
}

// Wraps a definition that plays a single role. The source name is built from a std::string because
// two char pointers cannot be added.
Member type(CoreDefinitionPtr definition, const char* name, Role role) {
    return {std::move(definition), {{role, name, std::string("authored/") + name}}};
}

// The variations the cases below compare.
struct Variation {
    // Lists Node's fields as value, next while each keeps its ordinal, 1 and 0.
    bool swapFields = false;
    // Turns Circle's payload from radius, label into label, radius and renumbers the ordinals to
    // match.
    bool swapPayload = false;
    // Lets Node conform to Printable a second time, through the nullable form of the same
    // interface. The set of reachable definitions stays the same and just Node's own contract can
    // differ.
    bool extraConformance = false;
    // Adds a `width` method to Printable, which Node and Box reach as well.
    bool extraInterfaceMethod = false;
    // Gives Other an integer field. List<Node> does not lead to Other, so its fingerprint must not
    // notice.
    bool changedUnreachable = false;
};

// Printable (an interface with `print`), Node (a class: a nullable Node, an
// integer, conforming to Printable), Shape (an enum whose Circle carries an
// integer and a Node), Box<T: Printable> (a value type holding a T), Other,
// which only Visitor reaches, and Visitor (an interface with
// `visit<T: Other>()`). Types get runtime identities A0, A1, ... in this order.
struct Fixture {
    // The groups are built in dependency order, since a later one names the ids returned for
    // earlier ones: Printable before Node and Box, Node before Shape, Other before Visitor.
    explicit Fixture(const Variation& variation = {}) {
        // Inside a group, recursive(n) names the member at position n. Here 0 is the interface and
        // 1 is `print`, so the order of this vector must agree with the numbers in declaredMethods
        // and in the receiver types.
        std::vector<Member> printableGroup{
            type(D::Interface::make({.nominalType = key("Printable"),
                                     .declaredMethods = variation.extraInterfaceMethod
                                                            ? std::vector{testing::recursive(1), testing::recursive(2)}
                                                            : std::vector{testing::recursive(1)}}),
                 "Printable", Role::INTERFACE),
            {D::MethodSignature::make({.name = "print",
                                       .receiverType = userType(testing::recursive(0), CoreNullability::NON_NULL, {},
                                                                CoreValueCategory::POLYMORPHIC),
                                       .returnType = testing::stringType()}),
             {{Role::METHOD_SIGNATURE, "print", "authored/print"}}}};
        // The interface already lists recursive(2) under the same flag. Appending puts `width` at
        // exactly that position, after the interface at 0 and `print` at 1.
        if (variation.extraInterfaceMethod) {
            printableGroup.push_back(
                {D::MethodSignature::make({.name = "width",
                                           .receiverType = userType(testing::recursive(0), CoreNullability::NON_NULL,
                                                                    {}, CoreValueCategory::POLYMORPHIC),
                                           .returnType = integerType()}),
                 {{Role::METHOD_SIGNATURE, "width", "authored/width"}}});
        }
        // The ids come back in member order, so index 0 is the interface itself and not one of its
        // method signatures.
        printable = builder.group(std::move(printableGroup))[0];
        printableType = userType(printable, CoreNullability::NON_NULL, {}, CoreValueCategory::POLYMORPHIC);

        // Node refers to itself by position because its id does not exist until the group has been
        // built. The field is nullable and closes a cycle that a walk over reachable types has to
        // end.
        std::vector<CoreField> fields{field("next", userType(testing::recursive(0), CoreNullability::NULLABLE), 0),
                                      field("value", integerType(), 1)};
        // Swaps whole fields without renumbering them, so the listing order is the sole
        // difference.
        if (variation.swapFields) {
            std::swap(fields[0], fields[1]);
        }
        std::vector<CoreConformance> conformances{CoreConformance({.interfaceType = printableType})};
        if (variation.extraConformance) {
            conformances.push_back(CoreConformance({.interfaceType = userType(printable, CoreNullability::NULLABLE, {},
                                                                              CoreValueCategory::POLYMORPHIC)}));
        }
        node = builder.group({type(D::Aggregate::make({.nominalType = key("Node"),
                                                       .kind = CoreAggregateKind::CLASS,
                                                       .valueCategory = CoreValueCategory::IDENTITY,
                                                       .fieldCount = 2,
                                                       .fields = fields,
                                                       .conformances = conformances}),
                                    "Node", Role::AGGREGATE)})[0];

        std::vector<CoreField> payload{field("radius", integerType(), 0), field("label", userType(node), 1)};
        if (variation.swapPayload) {
            // After the swap label still has ordinal 1 and radius 0, so both are rebuilt below to
            // make ordinal and position agree again.
            std::swap(payload[0], payload[1]);
            payload[0] = field(payload[0].name().c_str(), payload[0].type(), 0);
            payload[1] = field(payload[1].name().c_str(), payload[1].type(), 1);
        }
        shape = builder.group({type(D::Enum::make({.nominalType = key("Shape"),
                                                   .variants = {CoreEnumVariant({.key = "Circle", .fields = payload}),
                                                                CoreEnumVariant({.key = "Empty"})}}),
                                    "Shape", Role::ENUM)})[0];

        // The parameter's index 0 links the two halves of Box: the declaration bounded by
        // Printable and the type of `content`. Through that bound Box reaches Printable even when
        // it is used without arguments.
        box = builder.group(
            {type(D::Aggregate::make({.nominalType = key("Box"),
                                      .kind = CoreAggregateKind::VALUE,
                                      .valueCategory = CoreValueCategory::VALUE,
                                      .typeParameters = {CoreTypeParameter(0, printableType, std::nullopt)},
                                      .fieldCount = 1,
                                      .fields = {field("content", CoreType::Parameter::make(0, CoreNullability::NON_NULL), 0)}}),
                  "Box", Role::AGGREGATE)})[0];

        // The field count and the field list follow the same flag and must change together, 1 with
        // `extra` and 0 with an empty list.
        other = builder.group({type(D::Aggregate::make({.nominalType = key("Other"),
                                                        .kind = CoreAggregateKind::CLASS,
                                                        .valueCategory = CoreValueCategory::IDENTITY,
                                                        .fieldCount = variation.changedUnreachable ? 1 : 0,
                                                        .fields = variation.changedUnreachable
                                                                      ? std::vector{field("extra", integerType(), 0)}
                                                                      : std::vector<CoreField>{}}),
                                     "Other", Role::AGGREGATE)})[0];

        // The receiver of `visit` is Visitor itself, member 0 of the group built next, so this
        // type has meaning only inside that group.
        const CoreTypePtr visitorSelf =
            userType(testing::recursive(0), CoreNullability::NON_NULL, {}, CoreValueCategory::POLYMORPHIC);
        visitor = builder.group(
            {type(D::Interface::make({.nominalType = key("Visitor"), .declaredMethods = {testing::recursive(1)}}),
                  "Visitor", Role::INTERFACE),
             {D::MethodSignature::make({.name = "visit",
                                        .receiverType = visitorSelf,
                                        .typeParameters = {CoreTypeParameter(0, userType(other), std::nullopt)},
                                        .returnType = integerType()}),
              {{Role::METHOD_SIGNATURE, "visit", "authored/visit"}}}})[0];
        // Taken after the last group, because the accessors below translate ids from each of the
        // six groups. The schema is derived from this identity and so has to come second.
        identity = std::make_unique<CoreRuntimeIdentity>(builder.identity());
        schema = std::make_unique<Schema>(Schema::derive(*identity));
    }

    // The runtime form of a type written with source identities.
    [[nodiscard]] CoreTypePtr runtime(const CoreTypePtr& type) const { return identity->absoluteType(type); }
    [[nodiscard]] DefinitionId runtimeId(const DefinitionId& source) const { return identity->id(source); }
    // Accepts a type with source ids and converts it first. A type already in runtime form goes to
    // schema->typeFingerprint directly, as the cases for an unknown id and for null do.
    [[nodiscard]] Schema::TypeFingerprint fingerprint(const CoreTypePtr& sourceType) const {
        return schema->typeFingerprint(runtime(sourceType));
    }
    // Looks up by runtime id, since that is how the schema keys its contracts; a source id has to
    // be translated first.
    [[nodiscard]] const Schema::TypeContract& contract(const DefinitionId& source) const {
        return schema->contracts().at(runtimeId(source));
    }

    testing::ProgramBuilder builder;
    // The ids start as placeholders that the constructor overwrites. The qualified name is needed
    // because the member function runtimeId would otherwise be found first.
    DefinitionId printable = testing::runtimeId(0);
    CoreTypePtr printableType;
    DefinitionId node = testing::runtimeId(0);
    DefinitionId shape = testing::runtimeId(0);
    DefinitionId box = testing::runtimeId(0);
    DefinitionId other = testing::runtimeId(0);
    DefinitionId visitor = testing::runtimeId(0);
    // Declared before the schema derived from it, so destruction in reverse order drops the schema
    // first.
    std::unique_ptr<CoreRuntimeIdentity> identity;
    std::unique_ptr<Schema> schema;
};

// Keeps the map's iteration order, so the comparisons below check the order of the ids as well as
// their presence.
std::vector<DefinitionId> keysOf(const Schema::TypeFingerprint& fingerprint) {
    std::vector<DefinitionId> keys;
    for (const auto& [id, contract] : fingerprint.contracts()) {
        keys.push_back(id);
    }
    return keys;
}

TEST(CoreRuntimeSchema, ContractsOfEachKindOfType) {
    const Fixture f;
    // Six nominal types: Printable, Node, Shape, Box, Other and Visitor. The signatures `print`
    // and `visit` are definitions too, but get no contract of their own.
    EXPECT_EQ(f.schema->contracts().size(), 6u);

    const Schema::TypeContract& node = f.contract(f.node);
    EXPECT_EQ(node.kind(), Schema::TypeKind::CLASS);
    EXPECT_EQ(node.category(), CoreValueCategory::IDENTITY);
    ASSERT_EQ(node.fields().size(), 2u);
    // The source field was written as recursive(0); the contract holds the same type with Node's
    // runtime id in place of the position.
    EXPECT_EQ(*node.fields().at("next").type(), *userType(f.runtimeId(f.node), CoreNullability::NULLABLE));
    ASSERT_EQ(node.conformances().size(), 1u);
    EXPECT_EQ(*node.conformances()[0], *f.runtime(f.printableType));
    EXPECT_TRUE(node.methods().empty());

    const Schema::TypeContract& printable = f.contract(f.printable);
    EXPECT_EQ(printable.kind(), Schema::TypeKind::INTERFACE);
    EXPECT_EQ(printable.category(), CoreValueCategory::POLYMORPHIC);
    ASSERT_EQ(printable.methods().size(), 1u);
    // The expected text has no receiver type, although the signature was built with one.
    EXPECT_EQ(printable.methods()[0].toString(),
              "MethodContract[name=print, parameters=[], arguments=[], result=" + testing::stringType()->toString() + "]");

    const Schema::TypeContract& shape = f.contract(f.shape);
    EXPECT_EQ(shape.kind(), Schema::TypeKind::ENUM);
    // The fixture gives the enum no value category, so VALUE comes from the derivation.
    EXPECT_EQ(shape.category(), CoreValueCategory::VALUE);
    ASSERT_EQ(shape.variants().at("Circle").size(), 2u);
    // A payload is read by position, unlike a class's fields, which are looked up by name. This is
    // why reordering it matters in WhatChangesAFingerprint.
    EXPECT_EQ(shape.variants().at("Circle")[1].name(), "label");
    EXPECT_TRUE(shape.variants().at("Empty").empty());

    const Schema::TypeContract& box = f.contract(f.box);
    EXPECT_EQ(box.kind(), Schema::TypeKind::VALUE);
    // Compares just a prefix, so the test does not depend on how parameters and later parts are
    // printed. The length must match the literal: 13 + 10 + 2 + 14 + 2 + 4 = 45 characters.
    EXPECT_EQ(box.toString().substr(0, 45), "TypeContract[kind=VALUE, category=VALUE, para");
}

TEST(CoreRuntimeSchema, FingerprintsOfTypesWithoutDefinitions) {
    const Fixture f;
    EXPECT_TRUE(f.fingerprint(integerType()).contracts().empty());
    EXPECT_TRUE(f.fingerprint(CoreType::Parameter::make(0, CoreNullability::NON_NULL)).contracts().empty());
    EXPECT_TRUE(f.fingerprint(CoreType::Special::make(CoreType::SpecialKind::DYNAMIC)).contracts().empty());
    // A reachable id without a contract (stale or foreign) is skipped.
    EXPECT_TRUE(f.schema->typeFingerprint(userType(testing::runtimeId(0x55))).contracts().empty());
    // Null goes straight to the schema here, so the error comes from typeFingerprint and not from
    // the fixture's conversion.
    EXPECT_EQ(outcome([&] { return f.schema->typeFingerprint(nullptr); }), "MissingValueError");
}

TEST(CoreRuntimeSchema, FingerprintHoldsEveryReachableContractOnce) {
    const Fixture f;
    // List is a builtin and adds no contract; it only leads the walk to its argument.
    const Schema::TypeFingerprint list = f.fingerprint(builtin("std.core.List", {userType(f.node)}));
    // Node, and Printable through its conformance; Node's own field ends the walk.
    EXPECT_EQ(keysOf(list), (std::vector<DefinitionId>{f.runtimeId(f.printable), f.runtimeId(f.node)}) ) ;
    // The fingerprint carries contracts equal to the schema's own, next to the type it was asked
    // for in runtime form.
    EXPECT_EQ(list.contracts().at(f.runtimeId(f.node)), f.contract(f.node));
    EXPECT_EQ(*list.type(), *f.runtime(builtin("std.core.List", {userType(f.node)})));

    // The walk covers the result and the parameters. It finds Shape, Node, Printable and Box, and
    // counts Printable once though both Node and Box lead to it, which gives 4.
    const CoreTypePtr function =
        CoreType::Function::make(userType(f.shape), {userType(f.box, CoreNullability::NON_NULL, {integerType()})},
                                 CoreNullability::NON_NULL);
    // Shape reaches Node and Printable; Box reaches Printable through its bound.
    EXPECT_EQ(f.fingerprint(function).contracts().size(), 4u);
    // A reference is looked through to its target: Box and, by its bound, Printable make 2.
    EXPECT_EQ(f.fingerprint(CoreType::Reference::make(userType(f.box))).contracts().size(), 2u);
    // Other is reached only through the bound of Visitor's `visit<T: Other>`.
    const CoreTypePtr visitor =
        userType(f.visitor, CoreNullability::NON_NULL, {}, CoreValueCategory::POLYMORPHIC);
    // Other has the lower runtime id because it was built first, so it precedes Visitor here.
    EXPECT_EQ(keysOf(f.fingerprint(visitor)),
              (std::vector<DefinitionId>{f.runtimeId(f.other), f.runtimeId(f.visitor)}));
}

TEST(CoreRuntimeSchema, WhatChangesAFingerprint) {
    // The table's types carry the source ids of this program and must be rewritten before they are
    // used with a changed one.
    const Fixture base;
    const CoreTypePtr list = builtin("std.core.List", {userType(base.node)});
    const CoreTypePtr shape = userType(base.shape);
    const CoreTypePtr printable = base.printableType;
    // The last two rows share one variation. Seen from List<Node>, Node's conformance still names
    // the same interface, so the difference has to come from Printable's contract, which the
    // fingerprint also holds.
    const struct {
        const char* change;
        Variation variation;
        CoreTypePtr type;
        bool equal;
    } cases[] = {
        {"field order", {.swapFields = true}, list, true},
        {"unreachable definition", {.changedUnreachable = true}, list, true},
        {"payload order", {.swapPayload = true}, shape, false},
        {"added conformance", {.extraConformance = true}, list, false},
        {"added interface method", {.extraInterfaceMethod = true}, printable, false},
        {"added interface method, seen from the class", {.extraInterfaceMethod = true}, list, false},
    };
    for (const auto& c : cases) {
        const Fixture changed(c.variation);
        // The runtime identities are the same in both programs; source ids differ.
        const auto retype = [&](const CoreTypePtr& type) {
            // Maps each link from base source id to runtime id to the changed program's source id.
            // For Node that goes through A1 both ways. The cast requires external links, which
            // holds for these types as they are built from finished ids, not from group positions.
            return CoreTypes::mapLinks(type, [&](const CoreDefinitionLinkPtr& link) -> CoreDefinitionLinkPtr {
                const DefinitionId id = static_cast<const DefinitionReference::External&>(*link).definition();
                return DefinitionReference::External::make(changed.identity->source(base.runtimeId(id)));
            });
        };
        // Tests equality against the expected flag, so a row fails both when a change is missed
        // and when a harmless one is reported.
        EXPECT_EQ(changed.fingerprint(retype(c.type)) == base.fingerprint(c.type), c.equal) << c.change;
    }
}

TEST(CoreRuntimeSchema, FingerprintEqualityAndHash) {
    const Fixture f;
    // Computed twice from separately built types, so equality and hash must depend on content and
    // not on shared objects.
    const Schema::TypeFingerprint first = f.fingerprint(userType(f.node));
    const Schema::TypeFingerprint second = f.fingerprint(userType(f.node));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.hashCode(), second.hashCode());
    EXPECT_NE(first, f.fingerprint(userType(f.node, CoreNullability::NULLABLE)));  // same contracts, other type
    // Differs in type and contracts: Box and Printable here, Node and Printable in the first.
    EXPECT_NE(first, f.fingerprint(userType(f.box, CoreNullability::NON_NULL, {integerType()})));
}

// A user type stays migratable if its definition, nullability and category are kept, even when its
// arguments change, as from Box<Integer> to Box<String>. List, Map and Set pass the question on to
// their arguments; Option does not, so there the same change is refused. Builtins are not widened:
// integer to long is false.
TEST(CoreRuntimeSchema, MigratableFieldTypes) {
    const Fixture f;
    const CoreTypePtr node = userType(f.node);
    const CoreTypePtr box = userType(f.box, CoreNullability::NON_NULL, {integerType()});
    const CoreTypePtr function = CoreType::Function::make(integerType(), {node}, CoreNullability::NON_NULL);
    // Fixes the key type to string, so the map rows differ in the value type alone.
    const auto map = [](CoreTypePtr value) { return builtin("std.core.Map", {testing::stringType(), std::move(value)}); };
    const struct {
        const char* name;
        CoreTypePtr retained;
        CoreTypePtr candidate;
        bool migratable;
    } cases[] = {
        {"equal types", integerType(), integerType(), true},
        {"user type with other arguments", box, userType(f.box, CoreNullability::NON_NULL, {testing::stringType()}), true},
        {"two user types", node, userType(f.shape), false},
        {"user type made nullable", node, node->asNullable(), false},
        {"user type of another category", node, userType(f.node, CoreNullability::NON_NULL, {}, CoreValueCategory::VALUE), false},
        {"integer made nullable", integerType(), integerType()->asNullable(), false},
        {"integer to long", integerType(), builtin("std.core.Long"), false},
        {"list of one class", builtin("std.core.List", {node}), builtin("std.core.List", {node}), true},
        {"list of integer to list of long", builtin("std.core.List", {integerType()}),
         builtin("std.core.List", {builtin("std.core.Long")}), false},
        {"map to a user type with changed arguments", map(box),
         map(userType(f.box, CoreNullability::NON_NULL, {testing::stringType()})), true},
        {"set of a user type with changed arguments", builtin("std.core.Set", {box}),
         builtin("std.core.Set", {userType(f.box, CoreNullability::NON_NULL, {testing::stringType()})}), true},
        {"lists of different lengths", builtin("std.core.List", {integerType()}), builtin("std.core.List"), false},
        {"not a container", builtin("std.core.Option", {box}),
         builtin("std.core.Option", {userType(f.box, CoreNullability::NON_NULL, {testing::stringType()})}), false},
        {"equal function types", function, CoreType::Function::make(integerType(), {node}, CoreNullability::NON_NULL), true},
        {"other function types", function, CoreType::Function::make(integerType(), {}, CoreNullability::NON_NULL), false},
        {"absent candidate", integerType(), nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schema::migratableFieldType(c.retained, c.candidate), c.migratable) << c.name;
        // The rule gives the same answer in both directions. The absent candidate is left out
        // because reversing it would make null the retained type, which raises an error instead of
        // returning false.
        if (c.candidate) {
            EXPECT_EQ(Schema::migratableFieldType(c.candidate, c.retained), c.migratable) << c.name << " (reversed)";
        }
    }
    EXPECT_EQ(outcome([] { return Schema::migratableFieldType(nullptr, integerType()); }), "MissingValueError");
}

// The rule has a direction: going from a bound to none needs no migration, while adding or
// changing a bound does. Another number of parameters needs it too, and a new default does not.
TEST(CoreRuntimeSchema, TypeParameterMigration) {
    const CoreTypeParameter free(0, std::nullopt, std::nullopt);
    const CoreTypeParameter bounded(0, integerType(), std::nullopt);
    const CoreTypeParameter otherBound(0, testing::stringType(), std::nullopt);
    const CoreTypeParameter defaulted(0, integerType(), testing::stringType());
    const struct {
        const char* name;
        std::vector<CoreTypeParameter> retained;
        std::vector<CoreTypeParameter> candidate;
        bool required;
    } cases[] = {
        {"both empty", {}, {}, false},
        {"lengths 1 and 2", {free}, {free, CoreTypeParameter(1, std::nullopt, std::nullopt)}, true},
        {"equal bounds", {bounded}, {bounded}, false},
        {"bound dropped", {bounded}, {free}, false},
        {"bound added", {free}, {bounded}, true},
        {"bound changed", {bounded}, {otherBound}, true},
        {"default added", {bounded}, {defaulted}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schema::requiresTypeParameterMigration(c.retained, c.candidate), c.required) << c.name;
    }
}

TEST(CoreRuntimeSchema, ContractsAreSetsAndMapsByContent) {
    const CoreTypePtr a = userType(testing::runtimeId(1));
    const CoreTypePtr b = userType(testing::runtimeId(2));
    // Varies just the conformances and the fields; the other parts stay empty, so an inequality
    // below can come from those two alone.
    const auto contract = [](std::vector<CoreTypePtr> conformances, Schema::TypeContract::Fields fields) {
        return Schema::TypeContract(Schema::TypeKind::CLASS, CoreValueCategory::IDENTITY, {}, {}, std::move(fields), {},
                                    std::move(conformances), {});
    };
    const Schema::FieldContract integer({.visibility = CoreVisibility::PUBLIC, .type = integerType()});
    const Schema::TypeContract first = contract({a, b}, {{"x", integer}});
    // Reordered and with b repeated, yet equal to {a, b}: conformances compare as a set. The
    // matching text below shows that order and repetition do not survive in the printed form
    // either.
    const Schema::TypeContract second = contract({b, a, b}, {{"x", integer}});
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.hashCode(), second.hashCode());
    EXPECT_EQ(first.toString(), second.toString());
    EXPECT_NE(first, contract({a}, {{"x", integer}}));
    EXPECT_NE(first, contract({a, b}, {{"y", integer}}));
    // Bad input is refused during construction: a null among the conformances, and a field
    // contract left without a type.
    EXPECT_EQ(outcome([&] { return contract({a, nullptr}, {}); }), "MissingValueError");
    EXPECT_EQ(outcome([&] { return contract({}, {{"x", Schema::FieldContract()}}); }), "MissingValueError");
}

}  // namespace
}  // namespace vesk::core
