/*
 * Checks how definitions of a small program get runtime identities, how callables get slots, and
 * how both lead back to their sources. The fixture builds four groups and derives one identity
 * from them; the tests then address definitions by group position and member index. Types take
 * their ids from a table, methods and constructors from a hash of their signature, and lambdas
 * from a hash of their authored key. Some expected digests are fixed strings, so they hold only
 * while the order of the types and the signatures in the fixture stay as they are. The last tests
 * cover the runtime form of definitions and the checks on the constructor's tables.
 */
#include "core/identity/runtime_identity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "core/identity/authored_key.hpp"
#include "core/identity/program_builder.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using testing::integerType;
using testing::Member;
using testing::Occurrence;
using testing::userType;
using D = CoreDefinition;
using Role = CoreDefinitionRole;

const std::string shapeKey = "authored/25:2:ui2:1114:ui/shape.vesk2:ui9:interface5:Shape5:Shape";
const std::string circleKey = "authored/26:2:ui2:1115:ui/circle.vesk2:ui9:aggregate6:Circle6:Circle";
// The interface's key is nested with its length in front, so its end can be found without a
// separator. The later parts are written the same way, as in 13:area(Integer), where the text has
// 13 characters.
const std::string areaKey = "authored/" + CoreAuthoredKey::netstring(shapeKey) + "16:INTERFACE_METHOD4:area13:area(Integer)";
// Computed independently: printf of the domain "vesk:runtime:member:v1" and its
// NUL, the header 00000016 0000000F 00000096, and the string item 05 00000091
// and the key, into sha256sum.
const std::string lambdaKey =
    "authored/59:authored/22:2:ui2:1111:ui/key.vesk2:ui9:aggregate3:Key3:Key6:METHOD7:connect10:connect(T)"
    "/lambda//14:implementation6:Lambda6:unique:0";
const char* const lambdaSlot = "7d11bce85eef4b2ec3918e522e60ed459e0900867479e4c8ccf9f78db16c2f3b:0";

// The link is relative, so it means the type only inside a group whose member 0 is that type. The
// fixture's groups with methods put their interface or class first for this reason.
CoreTypePtr self() { return userType(testing::recursive(0)); }

CoreTypePtr voidType() { return CoreType::Special::make(CoreType::SpecialKind::VOID); }

// Nodes are numbered from the outside in: block 0, return 1, literal 2. A different value changes
// the definition's content but not its signature.
CoreBlockPtr returning(std::int32_t value) {
    return testing::block(0, {CoreStatement::ReturnStatement::make(
                                 {.nodeIndex = 1, .value = testing::literal(2, value)})});
}

// The parts of a method that the slot tests vary one at a time. A case names just the field it
// changes, and the defaults keep the rest equal to the method it is compared with.
struct MethodShape {
    std::string parameterName = "by";
    CoreTypePtr parameterType = integerType();
    bool extraLocal = false;
    CoreBlockPtr body = returning(1);
    CoreTypePtr returnType = integerType();
};

// A method on the group's member 0.
CoreDefinitionPtr method(const MethodShape& shape = {}) {
    // The receiver takes local 0 and the parameter local 1, which must agree with the localIndex
    // given below. The parameter's type is used in both places, so changing it in the shape keeps
    // them consistent.
    std::vector<CoreLocal> locals{CoreLocal({.index = 0, .type = self(), .kind = CoreLocalKind::RECEIVER}),
                                  CoreLocal({.index = 1, .type = shape.parameterType, .kind = CoreLocalKind::PARAMETER})};
    // The extra variable comes after the parameter, so the indices 0 and 1 do not move and the
    // signature is untouched.
    if (shape.extraLocal) {
        locals.push_back(CoreLocal({.index = 2, .type = integerType(), .kind = CoreLocalKind::VARIABLE}));
    }
    return D::Callable::make(
        {.receiverType = self(),
         .parameters = {CoreCallableParameter(
             {.name = shape.parameterName, .type = shape.parameterType, .localIndex = 1})},
         .returnType = shape.returnType,
         .locals = std::move(locals),
         .body = shape.body});
}

CoreNominalTypeKey key(const char* name) {
    return {coordinates::ModuleCoordinate("ui", 11), "ui", name, CoreVisibility::PUBLIC, std::nullopt};
}

// Shape (an interface with `area` and its default implementation), Circle
// (a class with a constructor, a method of the constructor's signature and
// `grow`), a function holding a lambda, and a built-in conformance.
class RuntimeIdentityTest : public ::testing::Test {
protected:
    // Member order is fixed by the links: self() needs the class at 0, and its constructor list
    // names member 1. Members 1 and 2 share the name Circle, one Integer parameter and a void
    // return. What marks the first as a constructor is its role and its place in that list. The
    // fixture reads `grow` at member 3.
    static std::vector<Member> circleGroup(const MethodShape& grow) {
        return {
            {D::Aggregate::make({.nominalType = key("Circle"),
                                 .kind = CoreAggregateKind::CLASS,
                                 .valueCategory = CoreValueCategory::IDENTITY,
                                 .constructors = {testing::recursive(1)}}),
             {{Role::AGGREGATE, "Circle", circleKey}}},
            {method({.parameterName = "radius", .body = testing::block(0), .returnType = voidType()}),
             {{Role::CONSTRUCTOR, "Circle", CoreAuthoredKey::implicitConstructor(circleKey)}}},
            {method({.parameterName = "size", .body = returning(3), .returnType = voidType()}),
             {{Role::METHOD, "Circle", CoreAuthoredKey::member(circleKey, CoreAuthoredKey::MemberKind::METHOD, "Circle", "Circle(Integer)")}}},
            {method(grow),
             {{Role::METHOD, "grow", CoreAuthoredKey::member(circleKey, CoreAuthoredKey::MemberKind::METHOD, "grow", "grow(Integer)")}}},
        };
    }

    // The groups are added in the order that occurrence() counts them: Shape 0, Circle 1, lambda
    // 2, conformance 3. Shape is the first type and gets fill A0, Circle gets A1. A new type
    // placed before Circle would shift that byte and with it the fixed digests of Circle's
    // methods. `grow` alone can be varied from outside.
    static testing::ProgramBuilder program(const MethodShape& grow = {}) {
        testing::ProgramBuilder builder;
        builder.group({
            {D::Interface::make({.nominalType = key("Shape"), .declaredMethods = {testing::recursive(1)}}),
             {{Role::INTERFACE, "Shape", shapeKey}}},
            {D::MethodSignature::make(
                 {.name = "area", .receiverType = self(), .parameterTypes = {integerType()}, .returnType = integerType()}),
             {{Role::METHOD_SIGNATURE, "area", areaKey}}},
            {method({.parameterName = "scale"}),
             {{Role::METHOD, "area", CoreAuthoredKey::defaultImplementation(areaKey)}}},
        });
        builder.group(circleGroup(grow));
        // One definition with two occurrences, whose keys differ by a trailing 1. This shows that
        // a lambda's slot belongs to the occurrence and not to the definition.
        builder.group({{D::Callable::make({.returnType = integerType(), .body = returning(4)}),
                        {{Role::LAMBDA, lambdaKey, lambdaKey}, {Role::LAMBDA, lambdaKey + "1", lambdaKey + "1"}}}});
        // This group has to come after one that holds a type, since it takes an id from the table
        // filled so far. Its occurrence has no authored key, which the key tests rely on.
        builder.group({{D::BuiltinConformance::make({.concreteBuiltinType = integerType(),
                                                     .interfaceType = userType(DefinitionReference::External::make(
                                                         builder.runtimeIds().begin()->first))}),
                        {{Role::BUILTIN_CONFORMANCE, "std.core.Integer : ui.Shape", std::nullopt}}}});
        return builder;
    }

    // Turns a group's position into its id by stepping through the program's groups, so the caller
    // needs no content hash. The position is not checked and must be less than the number of
    // groups.
    static DefinitionOccurrenceId occurrence(const CoreRuntimeIdentity& identity, std::size_t group, std::int32_t member,
                                             std::int32_t ordinal = 0) {
        const auto& groups = identity.artifact().program().groups();
        return {DefinitionId((groups.begin() + static_cast<std::ptrdiff_t>(group))->first, member), ordinal};
    }

    // `identity` has to stay the first field: the occurrences below are computed from it, and
    // fields are initialised in the order they are declared.
    CoreRuntimeIdentity identity = program().identity();
    DefinitionOccurrenceId shape = occurrence(identity, 0, 0);
    DefinitionOccurrenceId area = occurrence(identity, 0, 1);
    DefinitionOccurrenceId areaDefault = occurrence(identity, 0, 2);
    DefinitionOccurrenceId circle = occurrence(identity, 1, 0);
    DefinitionOccurrenceId constructor = occurrence(identity, 1, 1);
    DefinitionOccurrenceId sameAsConstructor = occurrence(identity, 1, 2);
    DefinitionOccurrenceId grow = occurrence(identity, 1, 3);
    DefinitionOccurrenceId lambda = occurrence(identity, 2, 0);
    DefinitionOccurrenceId conformance = occurrence(identity, 3, 0);
};

TEST_F(RuntimeIdentityTest, LambdaSlotIsTheHashOfItsKey) {
    EXPECT_EQ(identity.slot(lambda), DefinitionId::parse(lambdaSlot));
    // A second occurrence of the one definition has a key, and a slot, of its own.
    const DefinitionOccurrenceId second(lambda.representative(), 1);
    EXPECT_NE(identity.slot(second), identity.slot(lambda));
    // The way back ends at the definition, not the occurrence, so both slots lead to the same id.
    EXPECT_EQ(identity.sourceMember(identity.slot(second)), lambda.representative());
}

// Methods and constructors hash their signature: tag "method-signature", the
// name, the receiver as its runtime identity (Circle is 32 bytes of A1, member
// 0), int 0 type parameters, the parameter types and the return type. Digests
// computed independently with printf of the domain, the 12-byte header (22,
// 15, content length) and those items spelled out by hand, into sha256sum.
TEST_F(RuntimeIdentityTest, MemberSlotsAreTheHashOfTheirRuntimeSignature) {
    const struct {
        const char* member;
        DefinitionOccurrenceId occurrence;
        const char* slot;
    } cases[] = {
        {"grow(Integer): Integer, member domain", grow,
         "43cd0588b1300f0f19dac86bce03d1470369fd583a9be25cf72c5c05d6a9f2f9:0"},
        {"constructor Circle(Integer), constructor domain", constructor,
         "b7d9ceec7cc3ee045acfcef437619b5e0d4701fa64786b25dfdbd7cea4e56927:0"},
        {"method Circle(Integer), member domain", sameAsConstructor,
         "2d2efe08f2752c3393d075672d85e299508d40598cd9bad980de2ba2d8350d64:0"},
    };
    // The digests below include Circle's runtime id as the receiver. If the fixture hands out
    // another id, the test stops here instead of reporting three unexplained mismatches.
    ASSERT_EQ(identity.id(circle.representative()), testing::runtimeId(0xA1));
    for (const auto& c : cases) {
        EXPECT_EQ(identity.slot(c.occurrence).toString(), c.slot) << c.member;
    }
}

// The member domain has 22 visible characters and counts 23 with its NUL. Building the view from a
// plain C string would stop at the NUL, drop the byte and change the hashes.
TEST_F(RuntimeIdentityTest, DomainsCountTheirNul) {
    EXPECT_EQ(CoreRuntimeIdentity::constructorDomain.size(), 28u);
    EXPECT_EQ(CoreRuntimeIdentity::memberDomain.size(), 23u);
    EXPECT_EQ(CoreRuntimeIdentity::memberDomain.back(), '\0');
}

// Both hash as `area` on Shape, taking an Integer and returning one. The default's parameter is
// named `scale`, which plays no part. When two definitions share a slot, the way back picks the
// one with the implementation.
TEST_F(RuntimeIdentityTest, SignatureAndDefaultImplementationShareASlot) {
    const DefinitionId slot = identity.slot(area);
    EXPECT_EQ(identity.slot(areaDefault), slot);
    EXPECT_EQ(identity.sourceMember(slot), areaDefault.representative());
    EXPECT_EQ(slot.memberIndex(), 0);
}

// Name, receiver, parameter types and return type are equal here, so only the separate hash
// domains keep the two apart. If they met in one slot, the way back could return just one of them.
TEST_F(RuntimeIdentityTest, ConstructorAndMethodOfOneSignatureDiffer) {
    EXPECT_NE(identity.slot(constructor), identity.slot(sameAsConstructor));
    EXPECT_EQ(identity.sourceMember(identity.slot(constructor)), constructor.representative());
    EXPECT_EQ(identity.sourceMember(identity.slot(sameAsConstructor)), sameAsConstructor.representative());
}

// The first three cases change what a caller does not see and keep the slot; a nullable parameter
// or another return type gives a new one.
TEST_F(RuntimeIdentityTest, MethodSlotDependsOnItsSignatureOnly) {
    const DefinitionId original = identity.slot(grow);
    const struct {
        const char* change;
        MethodShape shape;
        bool sameSlot;
    } cases[] = {
        {"body", {.body = returning(9)}, true},
        {"parameter name", {.parameterName = "amount"}, true},
        {"locals", {.extraLocal = true}, true},
        {"parameter nullability", {.parameterType = integerType()->asNullable()}, false},
        {"return type", {.returnType = testing::stringType()}, false},
    };
    for (const auto& c : cases) {
        // The changed program is built from scratch, so Circle gets A1 again although its source
        // id moved with the group's content. The receiver's part of the hash is therefore equal,
        // and a difference in slots comes from the method alone.
        const CoreRuntimeIdentity changed = program(c.shape).identity();
        const DefinitionOccurrenceId moved = occurrence(changed, 1, 3);
        // Without this check a change that had no effect on the content would pass the same-slot
        // cases for the wrong reason.
        ASSERT_NE(moved.representative(), grow.representative()) << c.change;  // a new group
        EXPECT_EQ(changed.slot(moved) == original, c.sameSlot) << c.change;
    }
}

// Only type definitions have a runtime id that differs from their source id. The lookups do not
// fail on other ids but return them unchanged, so callers may pass an id without knowing its kind.
TEST_F(RuntimeIdentityTest, TypesHaveRuntimeIdentitiesAndTheWayBack) {
    const DefinitionId circleRuntime = identity.id(circle.representative());
    EXPECT_NE(circleRuntime, circle.representative());
    EXPECT_EQ(identity.source(circleRuntime), circle.representative());
    EXPECT_EQ(identity.id(identity.source(circleRuntime)), circleRuntime);
    // Members, runtime identities and foreign ids are their own.
    EXPECT_EQ(identity.id(grow.representative()), grow.representative());
    EXPECT_EQ(identity.id(circleRuntime), circleRuntime);
    EXPECT_EQ(identity.source(grow.representative()), grow.representative());
    // Circle's runtime id is not the slot of a callable, so it comes back as it went in.
    EXPECT_EQ(identity.sourceMember(circleRuntime), circleRuntime);
    // The two entries are Shape and Circle; both tables have the same size because the mapping is
    // one to one.
    EXPECT_EQ(identity.runtimeIds().size(), 2u);
    EXPECT_EQ(identity.sourceIds().size(), 2u);
}

TEST_F(RuntimeIdentityTest, KeysAndNames) {
    EXPECT_EQ(identity.key(circle), circleKey);
    // An occurrence without an authored key falls back to a text made from its definition id and
    // ordinal, so it still has a key.
    EXPECT_EQ(identity.key(conformance), "artifact:DefinitionOccurrenceId[representative=" +
                                             conformance.representative().toString() + ", ordinal=0]");
    EXPECT_EQ(identity.name(conformance), "std.core.Integer : ui.Shape");
    EXPECT_EQ(identity.name(constructor), "Circle");
    // Three occurrences come from the Shape group, four from Circle and two from the lambda.
    EXPECT_EQ(identity.authoredKeys().size(), 9u);  // every occurrence but the conformance's
    // Names do not depend on authored keys, so the conformance is counted here too.
    EXPECT_EQ(identity.memberNames().size(), 10u);
    // The six slots are the shared `area`, Circle's constructor and two methods, and one for each
    // lambda occurrence. Types and the conformance have none.
    EXPECT_EQ(identity.sourceMembers().size(), 6u);  // area and its default share one slot
    const DefinitionOccurrenceId unknown(circle.representative(), 7);
    EXPECT_EQ(outcome([&] { return identity.name(unknown); }), "MissingValueError: runtime member name");
}

// The definition decides which lookup fails. A lambda needs the occurrence itself to reach its
// key, while a method needs only a name, so ordinal 5 gives a different error for each. A
// definition that the program does not hold fails before either matters.
TEST_F(RuntimeIdentityTest, SlotFailures) {
    const DefinitionOccurrenceId foreign(testing::runtimeId(0x11), 0);
    const DefinitionOccurrenceId unauthored(lambda.representative(), 5);
    const DefinitionOccurrenceId unnamed(grow.representative(), 5);
    expectOutcomes({
        {"representative not in the program", [&] { static_cast<void>(identity.slot(foreign)); },
         "Failure: No value present"},
        {"occurrence not in the authoring map", [&] { static_cast<void>(identity.slot(unauthored)); },
         "Failure: No value present"},
        {"method without a name", [&] { static_cast<void>(identity.slot(unnamed)); },
         "MissingValueError: runtime member name"},
    });
}

// The runtime form keeps the shape of a definition but not its code: the stored `grow` returns 1,
// and its body becomes an empty block. Relative links become absolute ones, so the result can be
// read without knowing its group.
TEST_F(RuntimeIdentityTest, RuntimeFormHasAnEmptyBodyAndRuntimeLinks) {
    const CoreDefinitionPtr stored = identity.artifact().program().definition(grow.representative());
    const CoreDefinitionPtr runtime = identity.definition(grow.representative(), stored);
    const auto& callable = runtime->as<D::Callable>();
    EXPECT_EQ(*callable.body(), *testing::block(0));
    // The receiver was a link to member 0 and now names Circle's runtime id. The type of local 0
    // must be rewritten the same way, or the two would disagree.
    const CoreTypePtr expectedReceiver = userType(identity.id(circle.representative()));
    EXPECT_EQ(**callable.receiverType(), *expectedReceiver);
    EXPECT_EQ(*callable.locals()[0].type(), *expectedReceiver);

    // The interface's method list links the signature's source identity.
    const CoreDefinitionPtr shapeRuntime =
        identity.definition(shape.representative(), identity.artifact().program().definition(shape.representative()));
    EXPECT_EQ(*shapeRuntime->as<D::Interface>().declaredMethods()[0],
              *DefinitionReference::External::make(area.representative()));

    // The lambda's group has one member.
    const CoreDefinitionPtr outside =
        D::Callable::make({.returnType = userType(testing::recursive(1)), .body = testing::block(0)});
    EXPECT_EQ(outcome([&] { return identity.definition(lambda.representative(), outside); }),
              "ArgumentError: recursive definition reference is outside its group");
    // A pending reference has no id yet, so there is nothing to translate it to and the conversion
    // fails.
    EXPECT_EQ(outcome([&] {
                  return identity.definition(
                      grow.representative(),
                      D::Callable::make({.returnType = userType(PendingDefinitionReference::make("ui.Later")),
                                         .body = testing::block(0)}));
              }),
              "ArgumentError: runtime definition contains a pending reference");
}

// The rewrite reaches into type arguments and keeps their nullability: a list of nullable Circles
// stays one, with the source id replaced by the runtime id. Types without such ids come out equal.
// A relative link is refused, because no group is given to resolve it.
TEST_F(RuntimeIdentityTest, AbsoluteTypesNameRuntimeIdentities) {
    const CoreTypePtr list = testing::builtinType("std.core.List", CoreNullability::NON_NULL,
                                                  {userType(circle.representative(), CoreNullability::NULLABLE)});
    const CoreTypePtr expected = testing::builtinType(
        "std.core.List", CoreNullability::NON_NULL, {userType(identity.id(circle.representative()), CoreNullability::NULLABLE)});
    EXPECT_EQ(*identity.absoluteType(list), *expected);
    EXPECT_EQ(*identity.absoluteType(integerType()), *integerType());
    EXPECT_EQ(outcome([&] { return identity.absoluteType(self()); }),
              "ArgumentError: runtime type requires an absolute reference");
}

TEST_F(RuntimeIdentityTest, TablesAreChecked) {
    // The artifact and the table come from two separate builds. They fit together, and fit the ids
    // held by the fixture, because equal content gives equal group ids and the fill counter
    // restarts.
    const auto artifact = program().artifact();
    const auto runtimeIds = program().runtimeIds();
    const DefinitionId circleId = circle.representative();
    // Applies one change to a fresh copy of the valid table and returns the constructor's outcome
    // as text, so no case sees the change of another.
    const auto with = [&](auto change) {
        CoreRuntimeIdentity::IdTable table = runtimeIds;
        change(table);
        return outcome([&] { return CoreRuntimeIdentity(artifact, table, {}, {}, {}); });
    };
    // The unchanged table passes even with the other tables empty, so the failures below come from
    // the change made in each case.
    EXPECT_EQ(with([](auto&) {}), "ok");
    EXPECT_EQ(with([&](auto& table) { table.erase(circleId); }),
              "ArgumentError: type definition " + circleId.toString() + " has no runtime identity");
    EXPECT_EQ(with([&](auto& table) { table.emplace(grow.representative(), testing::runtimeId(0x30)); }),
              "ArgumentError: runtime identity given to " + grow.representative().toString() +
                  ", which is not a type definition");
    EXPECT_EQ(with([&](auto& table) { table.emplace(testing::runtimeId(0x31), testing::runtimeId(0x30)); }),
              "ArgumentError: runtime identity given to " + testing::runtimeId(0x31).toString() +
                  ", which is not in the program");
    // Circle is given Shape's runtime id, and two types may not share one. Only the first 31
    // characters are compared, the length of the expected prefix, so the rest of the message is
    // left open.
    EXPECT_EQ(with([&](auto& table) { table.insert_or_assign(circleId, table.at(shape.representative())); }).substr(0, 31),
              "ArgumentError: runtime identity");
    // An id of a definition in the program cannot serve as a runtime id, since lookups could no
    // longer tell the two apart.
    EXPECT_EQ(with([&](auto& table) { table.insert_or_assign(circleId, grow.representative()); }),
              "ArgumentError: runtime identity " + grow.representative().toString() +
                  " must be member 0 of a group outside the program");
    // The group is outside the program here, so the member index 1 alone causes the refusal.
    const DefinitionId outsideMemberOne(testing::runtimeId(0x32).group(), 1);
    EXPECT_EQ(with([&](auto& table) { table.insert_or_assign(circleId, outsideMemberOne); }),
              "ArgumentError: runtime identity " + outsideMemberOne.toString() +
                  " must be member 0 of a group outside the program");
    // Keys have to be unique, because a lambda's slot is the hash of its key and two equal keys
    // would give one slot.
    EXPECT_EQ(outcome([&] {
                  return CoreRuntimeIdentity(artifact, runtimeIds, {{circle, "authored/x"}, {shape, "authored/x"}}, {},
                                             {});
              }),
              "ArgumentError: authored key authored/x is given to two occurrences");
    EXPECT_EQ(outcome([&] { return CoreRuntimeIdentity(nullptr, {}, {}, {}, {}); }),
              "MissingValueError: artifact");
}

}  // namespace
}  // namespace vesk::core
