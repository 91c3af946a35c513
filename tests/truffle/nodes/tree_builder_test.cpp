#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "test_support.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/nodes/tree_builder.hpp"

namespace vesk::truffle::testing {
namespace {

using core::CoreExpression;
using core::CoreStatement;
using core::testing::block;
using core::testing::integerType;
using core::testing::literal;
using core::testing::localRead;
using Callable = core::CoreDefinition::Callable;

// Every link names the one function under test.
class OneFunction final : public TreeBuilderServices {
public:
    [[nodiscard]] CallTargetHandlePtr callTarget(const core::CoreDefinitionLink&) const override { return handle; }
    [[nodiscard]] core::DefinitionOccurrenceId declaration(const core::CoreDefinitionLink&) const override {
        return occurrence;
    }
    [[nodiscard]] core::DefinitionId caughtType(const core::CoreType&) const override { return definitionId(9); }
    [[nodiscard]] const IntrinsicRegistry& intrinsics() const override { return registry; }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations; }

    CallTargetHandlePtr handle = std::make_shared<CallTargetHandle>("f");
    core::DefinitionOccurrenceId occurrence{definitionId(1), 0};
    IntrinsicRegistry registry;
    core::CoreTypeRelations relations{{}};
};

core::CoreExpressionPtr binary(std::int32_t index, core::CoreExpressionPtr left, core::CoreBinaryOperator op,
                               core::CoreExpressionPtr right, core::CoreTypePtr type = integerType()) {
    return CoreExpression::Binary::make(
        {.nodeIndex = index, .left = std::move(left), .operator_ = op, .right = std::move(right), .type = std::move(type)});
}

core::CoreStatementPtr returns(std::int32_t index, core::CoreExpressionPtr value) {
    return CoreStatement::ReturnStatement::make({.nodeIndex = index, .value = std::move(value)});
}

// f(n: Integer): Integer with the given body.
std::shared_ptr<const Callable> function(core::CoreBlockPtr body) {
    return Callable::make({.parameters = {core::CoreCallableParameter({.name = "n", .type = integerType(), .localIndex = 0})},
                           .returnType = integerType(),
                           .locals = {core::CoreLocal({.index = 0, .type = integerType(), .kind = core::CoreLocalKind::PARAMETER})},
                           .body = std::move(body)});
}

// fib(n) = if n < 2 { return n }; return fib(n - 1) + fib(n - 2)
TEST(TreeBuilder, FibonacciFromCoreIr) {
    using Op = core::CoreBinaryOperator;
    auto recurse = [](std::int32_t index, std::int32_t minus) {
        return CoreExpression::Call::make(
            {.nodeIndex = index,
             .target = core::testing::recursive(0),
             .receiver = std::nullopt,
             .arguments = {core::CoreArgument(
                 {.value = binary(index + 1, localRead(index + 2, 0), Op::SUBTRACT, literal(index + 3, minus)),
                  .parameterIndex = 0})},
             .type = integerType()});
    };
    const auto callable = function(block(
        1, {CoreStatement::IfStatement::make({.nodeIndex = 2,
                                              .condition = binary(3, localRead(4, 0), Op::LESS, literal(5, 2),
                                                                  core::testing::booleanType()),
                                              .thenBlock = block(6, {returns(7, localRead(8, 0))}),
                                              .elseBlock = block(9)}),
            returns(10, binary(11, recurse(12, 1), Op::ADD, recurse(20, 2)))}));
    OneFunction services;
    const auto root = TreeBuilder(services, services.occurrence, *callable).root("fib", "test", std::nullopt, std::nullopt);
    services.handle->bind(root);
    EXPECT_EQ(root->parameters(), (std::vector<FrameBinding>{intSlot(0)}));
    RunState state;
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(20)}).asInteger(), 6765);
}

// -n is n * -1: it wraps for the most negative integer.
TEST(TreeBuilder, NegationWraps) {
    const auto callable = function(block(
        1, {returns(2, CoreExpression::Unary::make({.nodeIndex = 3,
                                                     .operator_ = core::CoreUnaryOperator::NEGATE,
                                                     .operand = localRead(4, 0),
                                                     .type = integerType()}))}));
    OneFunction services;
    const auto root = TreeBuilder(services, services.occurrence, *callable).root("neg", "test", std::nullopt, std::nullopt);
    RunState state;
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(5)}).asInteger(), -5);
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(std::numeric_limits<std::int32_t>::min())}).asInteger(),
              std::numeric_limits<std::int32_t>::min());
}

TEST(TreeBuilder, FormsWithoutMachineryAreRefusedByName) {
    const auto callable = function(block(
        1, {returns(2, CoreExpression::CopyObject::make(
                           {.nodeIndex = 3, .receiver = localRead(4, 0), .nullSafe = false, .type = integerType()}))}));
    OneFunction services;
    try {
        static_cast<void>(TreeBuilder(services, services.occurrence, *callable).root("f", "test", std::nullopt, std::nullopt));
        FAIL();
    } catch (const base::UnsupportedOperationError& failure) {
        EXPECT_STREQ(failure.what(), "runtime node kind is not supported yet: CopyObject");
    }
}

TEST(TreeBuilder, SlotKindsFollowTheLocalsTypes) {
    namespace Types = RuntimeValues::RuntimeTypes;
    EXPECT_EQ(TreeBuilder::slotKind(*Types::integerType().shared()), SlotKind::Int);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::longType().shared()), SlotKind::Long);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::doubleType().shared()), SlotKind::Double);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::booleanType().shared()), SlotKind::Boolean);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::stringType().shared()), SlotKind::Object);
    EXPECT_EQ(TreeBuilder::slotKind(*core::testing::builtinType("std.core.Integer", core::CoreNullability::NULLABLE)),
              SlotKind::Object);
}

}  // namespace
}  // namespace vesk::truffle::testing
