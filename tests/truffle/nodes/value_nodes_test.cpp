#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "test_support.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// List<T0> with T0 read from slot 0, where the caller passed String.
TEST(ValueNodes, TypeDescriptorsSubstituteTheActivationsTypes) {
    RunState state;
    TreeKit kit;
    const core::CoreTypePtr listOfT = core::testing::builtinType(
        "std.core.List", core::CoreNullability::NON_NULL, {core::CoreType::Parameter::make(0, core::CoreNullability::NULLABLE)});
    auto descriptor = std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), listOfT, std::vector<std::int32_t>{0}, std::vector<FrameBinding>{objectSlot(0)});
    const auto root = kit.function("f", {objectSlot(0)}, kit.block(kit.returns(std::move(descriptor))), 1);
    const Value type = callWith(*root, *state, {TypeValues::of(core::testing::stringType())});
    ASSERT_NE(TypeValues::describedType(type), nullptr);
    const core::CoreTypePtr expected = core::testing::builtinType(
        "std.core.List", core::CoreNullability::NON_NULL,
        {core::testing::builtinType("std.core.String", core::CoreNullability::NULLABLE)});
    EXPECT_EQ(*TypeValues::describedType(type), *expected);

    auto unmapped = std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), core::testing::builtinType("std.core.List", core::CoreNullability::NON_NULL,
                                             {core::CoreType::Parameter::make(1, core::CoreNullability::NON_NULL)}),
        std::vector<std::int32_t>{0}, std::vector<FrameBinding>{objectSlot(0)});
    const auto failing = kit.function("g", {objectSlot(0)}, kit.block(kit.returns(std::move(unmapped))), 1);
    try {
        static_cast<void>(callWith(*failing, *state, {TypeValues::of(core::testing::stringType())}));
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
    const auto root = kit.function(
        "f", {}, kit.block(kit.evaluate(std::move(let)), kit.returns(kit.read(x))), 1);
    EXPECT_EQ(callWith(*root, *state, {}).asInteger(), 4);
}

TEST(ValueNodes, CollectionLiteralsMaterializeListsAndArraysOnly) {
    RunState state;
    TreeKit kit;
    auto literal = [&](abi::IntrinsicId materializer) {
        std::vector<CollectionElementPtr> elements;
        elements.push_back(std::make_unique<const CollectionElementNodes::Value>(kit.integer(1)));
        return std::make_unique<const ExpressionNodes::CollectionLiteral>(
            kit.at(), materializer, std::move(elements),
            std::make_unique<const ExpressionNodes::TypeDescriptor>(kit.at(), core::testing::stringType(),
                                                                    std::vector<std::int32_t>{},
                                                                    std::vector<FrameBinding>{}));
    };
    const CallArguments arguments{state.get(), {}, nullptr};
    Frame frame(arguments, nullptr, 0);
    EXPECT_EQ(literal(abi::IntrinsicId::ARRAY_CONSTRUCT)->execute(frame).kind(), RuntimeValues::ValueKind::Array);
    EXPECT_EQ(literal(abi::IntrinsicId::LIST_CONSTRUCT)->execute(frame).kind(), RuntimeValues::ValueKind::List);
    try {
        static_cast<void>(literal(abi::IntrinsicId::SET_CONSTRUCT)->execute(frame));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "unsupported collection literal materializer");
    }
}

// switch (v) { case x: T => yield x; case _ => yield -1 }, with T Integer or Integer?.
class BindingPatternFixture : public ::testing::Test {
protected:
    Value run(core::CoreNullability nullability, Value value) {
        TreeKit kit;
        const FrameBinding v = objectSlot(0);
        const FrameBinding x = objectSlot(1);
        std::vector<PatternPtr> patterns;
        patterns.push_back(std::make_unique<const PatternNodes::Binding>(
            x,
            std::make_unique<const ExpressionNodes::TypeDescriptor>(
                kit.at(), core::testing::builtinType("std.core.Integer", nullability), std::vector<std::int32_t>{},
                std::vector<FrameBinding>{}),
            relations));
        patterns.push_back(std::make_unique<const PatternNodes::Wildcard>());
        std::vector<StatementPtr> bodies;
        bodies.push_back(kit.block(kit.yields(kit.read(x))));
        bodies.push_back(kit.block(kit.yields(kit.integer(-1))));
        auto choice = std::make_unique<const ExpressionNodes::Switch>(kit.at(), kit.read(v), std::move(patterns),
                                                                      std::move(bodies));
        const auto root = kit.function("f", {v}, kit.block(kit.returns(std::move(choice))), 2);
        return callWith(*root, *state, {std::move(value)});
    }

    RunState state;
    const core::CoreTypeRelations relations{{}};
};

TEST_F(BindingPatternFixture, MatchesByRunTimeTypeAndBindsTheValue) {
    EXPECT_EQ(run(core::CoreNullability::NON_NULL, integer(5)).asInteger(), 5);
    EXPECT_EQ(run(core::CoreNullability::NON_NULL, text("five")).asInteger(), -1);
}

TEST_F(BindingPatternFixture, NullMatchesOnlyANullableType) {
    EXPECT_EQ(run(core::CoreNullability::NON_NULL, Value::null()).asInteger(), -1);
    EXPECT_TRUE(run(core::CoreNullability::NULLABLE, Value::null()).isNull());
}

}  // namespace
}  // namespace vesk::truffle::testing
