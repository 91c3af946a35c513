/*
 * Runs small hand-built node trees and checks the values they produce, covering type descriptors,
 * let, collection literals, switch patterns and enum construction. TreeKit makes the nodes,
 * kit.function wraps a body with its parameter slots and a slot count, and callWith runs it on a
 * RunState. The nodes of a tree work together through frame slots: arguments fill the parameter
 * slots, a let, a write or a binding pattern fills others, and later reads pick the values up. The
 * two fixtures build switches whose last case yields -1, so a result of -1 means that the pattern
 * under test did not match.
 */
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "test_support.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// List<T0> with T0 read from slot 0, where the caller passed String.
TEST(ValueNodes, TypeDescriptorsSubstituteTheActivationsTypes) {
    RunState state;
    TreeKit kit;
    // The parameter is used as nullable while the caller passes stringType(). The expected element
    // type is a nullable String, so substitution has to keep the nullability written at the use.
    const core::CoreTypePtr listOfT = core::testing::builtinType(
        "std.core.List", core::CoreNullability::NON_NULL, {core::CoreType::Parameter::make(0, core::CoreNullability::NULLABLE)});
    // The two vectors are read in pairs: parameter index 0 takes its type from object slot 0. The
    // slot is also the function's parameter, so the argument of callWith ends up there.
    auto descriptor = std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), listOfT, std::vector<std::int32_t>{0}, std::vector<FrameBinding>{objectSlot(0)});
    const auto root = kit.function("f", {objectSlot(0)}, kit.block(kit.returns(std::move(descriptor))), 1);
    const Value type = callWith(*root, *state, {TypeValues::of(core::testing::stringType())});
    ASSERT_NE(TypeValues::describedType(type), nullptr);
    const core::CoreTypePtr expected = core::testing::builtinType(
        "std.core.List", core::CoreNullability::NON_NULL,
        {core::testing::builtinType("std.core.String", core::CoreNullability::NULLABLE)});
    EXPECT_EQ(*TypeValues::describedType(type), *expected);

    // This type uses parameter 1 while the mapping still lists only index 0. Running the
    // descriptor has to fail instead of returning a type with the parameter left in it.
    auto unmapped = std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), core::testing::builtinType("std.core.List", core::CoreNullability::NON_NULL,
                                             {core::CoreType::Parameter::make(1, core::CoreNullability::NON_NULL)}),
        std::vector<std::int32_t>{0}, std::vector<FrameBinding>{objectSlot(0)});
    const auto failing = kit.function("g", {objectSlot(0)}, kit.block(kit.returns(std::move(unmapped))), 1);
    try {
        static_cast<void>(callWith(*failing, *state, {TypeValues::of(core::testing::stringType())}));
        // Reached only when the call returned normally; FAIL then ends the test.
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "type parameter substitution");
    }
}

// let x = 4 in x * x; the local keeps its value after the let.
TEST(ValueNodes, LetBindsAndKeepsItsLocal) {
    RunState state;
    TreeKit kit;
    const FrameBinding x = intSlot(0);
    auto let = std::make_unique<const ExpressionNodes::Let>(kit.at(), x, kit.integer(4),
                                                            kit.binary(BinaryOperator::Multiply, kit.read(x), kit.read(x)));
    // The let's own value, 4 * 4 = 16, is dropped by evaluate. The return reads slot 0 again, so
    // the expected 4 can only come from the local that the let wrote.
    const auto root = kit.function(
        "f", {}, kit.block(kit.evaluate(std::move(let)), kit.returns(kit.read(x))), 1);
    EXPECT_EQ(callWith(*root, *state, {}).asInteger(), 4);
}

TEST(ValueNodes, CollectionLiteralsMaterializeListsAndArraysOnly) {
    RunState state;
    TreeKit kit;
    // Builds the same one-element literal each time, so the materializer id is the sole difference
    // between the three uses below. A new node is made per call because the elements are moved
    // into it.
    auto literal = [&](abi::IntrinsicId materializer) {
        std::vector<CollectionElementPtr> elements;
        elements.push_back(std::make_unique<const CollectionElementNodes::Value>(kit.integer(1)));
        return std::make_unique<const ExpressionNodes::CollectionLiteral>(
            kit.at(), materializer, std::move(elements),
            std::make_unique<const ExpressionNodes::TypeDescriptor>(kit.at(), core::testing::stringType(),
                                                                    std::vector<std::int32_t>{},
                                                                    std::vector<FrameBinding>{}));
    };
    // The literal runs without a function around it. A frame with zero slots is enough, since its
    // element is a constant and its descriptor has no slot bindings.
    const CallArguments arguments{state.get(), {}, nullptr};
    Frame frame(arguments, nullptr, 0);
    EXPECT_EQ(literal(abi::IntrinsicId::ARRAY_CONSTRUCT)->execute(frame).kind(), RuntimeValues::ValueKind::Array);
    EXPECT_EQ(literal(abi::IntrinsicId::LIST_CONSTRUCT)->execute(frame).kind(), RuntimeValues::ValueKind::List);
    try {
        // Building and executing both happen inside the try, and the message check then ties the
        // failure to the materializer.
        static_cast<void>(literal(abi::IntrinsicId::SET_CONSTRUCT)->execute(frame));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "unsupported collection literal materializer");
    }
}

// A non-null type without parameters needs no substitution, so both mapping vectors stay empty and
// the descriptor reads no frame slot.
ExpressionPtr typeOf(TreeKit& kit, const char* id) {
    return std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), core::testing::builtinType(id, core::CoreNullability::NON_NULL), std::vector<std::int32_t>{},
        std::vector<FrameBinding>{});
}

// switch (v) { case <pattern> => yield x; case _ => yield -1 }.
ExpressionPtr yieldMatchOrMinusOne(TreeKit& kit, FrameBinding v, FrameBinding x, PatternPtr pattern) {
    // Patterns and bodies are parallel vectors: the body at index i belongs to the pattern at
    // index i. The wildcard has to come last, because cases are tried in order and it would hide
    // whatever follows it.
    std::vector<PatternPtr> patterns;
    patterns.push_back(std::move(pattern));
    patterns.push_back(std::make_unique<const PatternNodes::Wildcard>());
    std::vector<StatementPtr> bodies;
    // The first body yields x rather than a constant, so a match also proves that the pattern
    // wrote the value to its slot.
    bodies.push_back(kit.block(kit.yields(kit.read(x))));
    bodies.push_back(kit.block(kit.yields(kit.integer(-1))));
    return std::make_unique<const ExpressionNodes::Switch>(kit.at(), kit.read(v), std::move(patterns),
                                                           std::move(bodies));
}

// switch (v) { case x: T => yield x; case _ => yield -1 }, with T Integer or Integer?.
class BindingPatternFixture : public ::testing::Test {
protected:
    // Makes a new tree for each call, so nothing a pattern remembers carries over from one call to
    // the next. Tests that need such memory call choice once and reuse its root.
    Value run(core::CoreNullability nullability, Value value) {
        return callWith(*choice(nullability), *state, {std::move(value)});
    }

    [[nodiscard]] std::shared_ptr<const FunctionRootNode> choice(core::CoreNullability nullability) {
        TreeKit kit;
        const FrameBinding v = objectSlot(0);
        // The slot is an object slot because the bound value may be null when the pattern's type
        // is Integer?.
        const FrameBinding x = objectSlot(1);
        auto choice = yieldMatchOrMinusOne(
            kit, v, x,
            std::make_unique<const PatternNodes::Binding>(
                x,
                std::make_unique<const ExpressionNodes::TypeDescriptor>(
                    kit.at(), core::testing::builtinType("std.core.Integer", nullability), std::vector<std::int32_t>{},
                    std::vector<FrameBinding>{}),
                relations));
        return kit.function("f", {v}, kit.block(kit.returns(std::move(choice))), 2);
    }

    RunState state;
    // Relations over no definitions are enough here, since the patterns test builtin types. As a
    // fixture member they stay alive for as long as the test runs the trees.
    const core::CoreTypeRelations relations{{}};
};

TEST_F(BindingPatternFixture, MatchesByRunTimeTypeAndBindsTheValue) {
    EXPECT_EQ(run(core::CoreNullability::NON_NULL, integer(5)).asInteger(), 5);
    EXPECT_EQ(run(core::CoreNullability::NON_NULL, text("five")).asInteger(), -1);
}

// One pattern meets more run-time types than it keeps answers for, twice
// over: each value gets its own type's answer, whatever the pattern holds.
TEST_F(BindingPatternFixture, AnswersEachTypeWhateverItRemembers) {
    // One root serves all the calls below, so the pattern keeps whatever it has learned between
    // values and between rounds.
    const auto root = choice(core::CoreNullability::NON_NULL);
    // Seven values of six kinds, with Integer at both ends. In the second round integer(5)
    // directly follows integer(6), so a pattern that remembered the bound value along with the
    // type's answer would yield 6 instead of 5.
    const std::vector<Value> values = {integer(5),           text("five"),           Value::ofLong(5),
                                       Value::ofDouble(5.0), Value::ofBoolean(true), Value::ofFloat(5.0F),
                                       integer(6)};
    for (int round = 0; round < 2; ++round) {
        for (const Value& value : values) {
            // The other numeric kinds count as mismatches too: a Long 5 is not converted to
            // Integer and gives -1.
            const std::int32_t expected = value.kind() == RuntimeValues::ValueKind::Integer ? value.asInteger() : -1;
            EXPECT_EQ(callWith(*root, *state, {value}).asInteger(), expected) << static_cast<int>(value.kind());
        }
    }
}

TEST_F(BindingPatternFixture, NullMatchesOnlyANullableType) {
    EXPECT_EQ(run(core::CoreNullability::NON_NULL, Value::null()).asInteger(), -1);
    // Null is bound to x and yielded, so the result is null itself and not the wildcard's -1.
    EXPECT_TRUE(run(core::CoreNullability::NULLABLE, Value::null()).isNull());
}

// Shape.Circle(radius: xs, tag: t) written as (tag first, then radius): the
// values are evaluated in that order and land at their declared positions.
TEST(ValueNodes, EnumConstructPlacesCopiedPayloadByPosition) {
    RunState state;
    TreeKit kit;
    const FrameBinding xs = objectSlot(0);
    std::vector<ExpressionPtr> fields;
    // The index list {1, 0} gives the payload position of each expression: the first, "tag", goes
    // to position 1 and the second, xs, to position 0.
    fields.push_back(kit.text("tag"));
    fields.push_back(kit.read(xs));
    auto construct = std::make_unique<const ExpressionNodes::EnumConstruct>(
        kit.at(), definitionId(7), u"Shape", u"Circle", typeOf(kit, "test.Shape"),
        ExpressionNodes::CallArgumentNodes(std::move(fields), {1, 0}));
    const auto root = kit.function("f", {xs}, kit.block(kit.returns(std::move(construct))), 1);
    const Value radius = list({integer(1)});
    const Value made = callWith(*root, *state, {radius});
    ASSERT_EQ(made.kind(), RuntimeValues::ValueKind::Enum);
    const auto& value = made.as<RuntimeValues::EnumValue>();
    EXPECT_EQ(value.definition(), definitionId(7));
    EXPECT_EQ(value.type()->toString(), core::testing::builtinType("test.Shape", core::CoreNullability::NON_NULL)->toString());
    ASSERT_EQ(value.payload().size(), 2U);
    EXPECT_EQ(value.payload()[0].kind(), RuntimeValues::ValueKind::List);
    EXPECT_EQ(base::utf16ToUtf8(RuntimeText::textOf(value.payload()[1])), "tag");
    // Changes the caller's list after construction. It now has two elements while the payload's
    // list must still have one, which holds only if the list itself was copied and not just the
    // reference to it.
    radius.as<RuntimeValues::ListValue>().list().add(integer(2));
    EXPECT_EQ(RuntimeValues::size(value.payload()[0]), 1) << "the payload holds a copy";
}

// x = 0; switch (v) { case Circle(x, 2) => yield x; case _ => yield -1 }; [result, x].
class VariantPatternFixture : public ::testing::Test {
protected:
    // Carries both effects of one run, because a failed match can still have written x.
    struct Outcome {
        std::int32_t result;
        Value bound;  // x after the switch
    };

    Outcome run(Value value) {
        TreeKit kit;
        const FrameBinding v = objectSlot(0);
        const FrameBinding x = objectSlot(1);
        const FrameBinding result = intSlot(2);
        std::vector<PatternPtr> arguments;
        arguments.push_back(std::make_unique<const PatternNodes::Binding>(x, typeOf(kit, "std.core.Integer"), relations));
        arguments.push_back(std::make_unique<const PatternNodes::Literal>(integer(2)));
        auto choice =
            yieldMatchOrMinusOne(kit, v, x, std::make_unique<const PatternNodes::Variant>(u"Circle", std::move(arguments)));
        // x is written first so that the list at the end has something to read when the pattern
        // binds nothing. The switch result goes to its own slot before x is read, so the list
        // shows x as the switch left it.
        const auto root = kit.function(
            "f", {v},
            kit.block(kit.write(x, kit.integer(0)), kit.write(result, std::move(choice)),
                      kit.returns(std::make_unique<const ExpressionNodes::CollectionLiteral>(
                          kit.at(), abi::IntrinsicId::LIST_CONSTRUCT, elements(kit, result, x),
                          typeOf(kit, "std.core.List")))),
            3);
        const Value both = callWith(*root, *state, {std::move(value)});
        // The list is [result, x]. Circle(5, 2) gives [5, 5], while Circle(5, 3) gives [-1, 5].
        const auto& items = both.as<RuntimeValues::ListValue>().list();
        return {items.get(0).asInteger(), items.get(1)};
    }

    // The order matters: run reads the switch result at index 0 and x at index 1.
    static std::vector<CollectionElementPtr> elements(TreeKit& kit, FrameBinding result, FrameBinding x) {
        std::vector<CollectionElementPtr> elements;
        elements.push_back(std::make_unique<const CollectionElementNodes::Value>(kit.read(result)));
        elements.push_back(std::make_unique<const CollectionElementNodes::Value>(kit.read(x)));
        return elements;
    }

    // Values differ only in key and payload; definition, type and enum name are fixed. The pattern
    // under test names just the key Circle.
    static Value shape(const char16_t* key, std::vector<Value> payload) {
        return RuntimeValues::EnumValue::make(definitionId(7), core::testing::builtinType("test.Shape", core::CoreNullability::NON_NULL),
                                              u"Shape", key, payload, nullptr);
    }

    RunState state;
    const core::CoreTypeRelations relations{{}};
};

TEST_F(VariantPatternFixture, MatchesKeyArityAndEveryArgumentInOrder) {
    struct Case {
        const char* name;
        Value value;
        std::int32_t result;
    };
    // The first case is the matching baseline. Each later one departs from it in a single respect,
    // so a wrong result points at the check that was skipped.
    const std::vector<Case> cases{
        {"all arguments match", shape(u"Circle", {integer(5), integer(2)}), 5},
        {"second argument fails", shape(u"Circle", {integer(5), integer(3)}), -1},
        {"more payload values than patterns", shape(u"Circle", {integer(5), integer(2), integer(9)}), -1},
        {"other variant key", shape(u"Square", {integer(5), integer(2)}), -1},
        {"not an enum value", integer(5), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.value).result, c.result) << c.name;
    }
}

// The binding matched before the literal failed: its local stays written
// even though the wildcard case was taken.
TEST_F(VariantPatternFixture, ANestedBindingStaysWrittenWhenALaterArgumentFails) {
    const Outcome outcome = run(shape(u"Circle", {integer(5), integer(3)}));
    EXPECT_EQ(outcome.result, -1);
    // Had the failed match been undone, x would be back at the 0 written before the switch.
    EXPECT_EQ(outcome.bound.asInteger(), 5);
}

}  // namespace
}  // namespace vesk::truffle::testing
