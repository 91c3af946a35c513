#include <gtest/gtest.h>

#include <memory>

#include "base/failure.hpp"
#include "test_support.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

TEST(FunctionRoot, FibonacciOfTwentyIs6765) {
    RunState state;
    TreeKit kit;
    const auto handle = std::make_shared<CallTargetHandle>("fib");
    const auto fib = fibonacci(kit, handle);
    const Value result = callWith(*fib, *state, {Value::ofInteger(20)});
    ASSERT_EQ(result.kind(), RuntimeValues::ValueKind::Integer);
    EXPECT_EQ(result.asInteger(), 6765);
}

// f(n): x = n; if n > 0 { f(n - 1) }; return x. Each activation keeps its own x.
TEST(FunctionRoot, RecursionKeepsItsOwnSlots) {
    RunState state;
    TreeKit kit;
    const auto handle = std::make_shared<CallTargetHandle>("f");
    const FrameBinding n = intSlot(0);
    const FrameBinding x = intSlot(1);
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(kit.binary(BinaryOperator::Subtract, kit.read(n), kit.integer(1)));
    auto body = kit.block(
        kit.write(x, kit.read(n)),
        kit.ifElse(kit.binary(BinaryOperator::Greater, kit.read(n), kit.integer(0)),
                   kit.block(kit.evaluate(kit.call(handle, std::move(arguments)))), kit.block()),
        kit.returns(kit.read(x)));
    const auto root = kit.function("f", {n}, std::move(body), 2);
    handle->bind(root);
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(5)}).asInteger(), 5);
    EXPECT_EQ(RuntimeValueExecution::current(), nullptr);
}

// f(p): x = p; return 1. Once f returns, its slots on the value stack are
// empty again: nothing there keeps p's object alive.
TEST(FunctionRoot, ReturningEmptiesTheCallsSlots) {
    RunState state;
    TreeKit kit;
    const FrameBinding p = objectSlot(0);
    const FrameBinding x = objectSlot(1);
    const auto f = kit.function("f", {p}, kit.block(kit.write(x, kit.read(p)), kit.returns(kit.integer(1))), 2);
    auto host = std::make_shared<RuntimeValues::HostObject>();
    const std::weak_ptr<RuntimeValues::HostObject> watched = host;
    Value probe = RuntimeValues::OpaqueValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.FieldIdentity", {}, core::CoreValueCategory::IDENTITY,
                                             core::CoreNullability::NON_NULL),
        std::move(host), u"probe");
    EXPECT_EQ(callWith(*f, *state, {std::move(probe)}).asInteger(), 1);
    EXPECT_TRUE(watched.expired());
    const ValueStack::Allocation next(2);  // where f's slots were
    EXPECT_TRUE(next.data()[0].isEmpty());
    EXPECT_TRUE(next.data()[1].isEmpty());
}

TEST(FunctionRoot, ResultsOfBodiesWithAndWithoutReturn) {
    RunState state;
    TreeKit kit;
    const auto noReturn = kit.function("noReturn", {}, kit.block(), 0);
    const Value zero = callWith(*noReturn, *state, {});
    ASSERT_EQ(zero.kind(), RuntimeValues::ValueKind::Long);
    EXPECT_EQ(zero.asLong(), 0);

    const auto bare = kit.function("bare", {}, kit.block(kit.returns()), 0);
    EXPECT_TRUE(callWith(*bare, *state, {}).isEmpty());
}

TEST(FunctionRoot, ArgumentsRunInWrittenOrderAndBindByParameterIndex) {
    RunState state;
    TreeKit kit;
    const auto recorder = std::make_shared<Recorder>();
    // g(a, b) = a * 10 + b
    const FrameBinding a = intSlot(0);
    const FrameBinding b = intSlot(1);
    const auto g = std::make_shared<CallTargetHandle>("g");
    const auto callee = kit.function(
        "g", {a, b},
        kit.block(kit.returns(kit.binary(BinaryOperator::Add,
                                         kit.binary(BinaryOperator::Multiply, kit.read(a), kit.integer(10)),
                                         kit.read(b)))),
        2);
    g->bind(callee);
    // Written as g(b: record(2), a: record(1)).
    std::vector<ExpressionPtr> arguments;
    std::vector<ExpressionPtr> second;
    second.push_back(kit.integer(2));
    arguments.push_back(kit.intrinsic(recorder, nullptr, std::move(second)));
    std::vector<ExpressionPtr> first;
    first.push_back(kit.integer(1));
    arguments.push_back(kit.intrinsic(recorder, nullptr, std::move(first)));
    const auto caller = kit.function("caller", {}, kit.block(kit.returns(kit.call(g, std::move(arguments), {1, 0}))), 0);
    EXPECT_EQ(callWith(*caller, *state, {}).asInteger(), 12);
    EXPECT_EQ(recorder->seen, (std::vector<std::int32_t>{2, 1}));
}

// A plain-function intrinsic is called directly; it must still see the
// receiver, the arguments in order and the run's state, and its failures pass.
Value receiverMinusArguments(const IntrinsicCall& call) {
    if (call.state == nullptr || call.context == nullptr || call.location == nullptr) {
        throw base::StateError("intrinsic call is incomplete");
    }
    if (call.receiver.asInteger() < 0) {
        throw base::ArgumentError("negative receiver");
    }
    return Value::ofInteger(call.receiver.asInteger() * 100 - call.arguments[0].asInteger() * 10 -
                            call.arguments[1].asInteger());
}

TEST(FunctionRoot, PlainFunctionIntrinsicSeesTheCallAndFailsThrough) {
    RunState state;
    TreeKit kit;
    const auto operation = intrinsicOperation(&receiverMinusArguments);
    ASSERT_EQ(operation->function(), &receiverMinusArguments);
    const FrameBinding r = intSlot(0);
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(kit.integer(2));
    arguments.push_back(kit.integer(3));
    const auto f = kit.function(
        "f", {r}, kit.block(kit.returns(kit.intrinsic(operation, kit.read(r), std::move(arguments)))), 1);
    EXPECT_EQ(callWith(*f, *state, {Value::ofInteger(5)}).asInteger(), 477);
    EXPECT_THROW(static_cast<void>(callWith(*f, *state, {Value::ofInteger(-1)})), base::ArgumentError);
}

TEST(FunctionRoot, StateAbsentAndScopeRestoredAfterFailure) {
    RunState state;
    TreeKit kit;
    const auto divide = kit.function(
        "divide", {}, kit.block(kit.returns(kit.binary(BinaryOperator::Divide, kit.integer(1), kit.integer(0)))), 0);
    try {
        static_cast<void>(divide->call(CallArguments{}));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "execution state argument is absent");
    }
    EXPECT_THROW(static_cast<void>(callWith(*divide, *state, {})), VeskGuestException);
    EXPECT_EQ(RuntimeValueExecution::current(), nullptr);
}

// f(n) = f(n + 1): runaway recursion ends with a failure, not a crash.
TEST(FunctionRoot, RunawayRecursionFailsBeforeTheStackOverflows) {
    RunState state;
    TreeKit kit;
    const auto handle = std::make_shared<CallTargetHandle>("f");
    const FrameBinding n = intSlot(0);
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(kit.binary(BinaryOperator::Add, kit.read(n), kit.integer(1)));
    const auto root = kit.function("f", {n}, kit.block(kit.returns(kit.call(handle, std::move(arguments)))), 1);
    handle->bind(root);
    try {
        static_cast<void>(callWith(*root, *state, {Value::ofInteger(0)}));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "guest call stack is exhausted");
    }
    EXPECT_EQ(RuntimeValueExecution::current(), nullptr);
    // The stack is whole again: a normal call still runs.
    const auto fib = fibonacci(kit, std::make_shared<CallTargetHandle>("fib"));
    EXPECT_EQ(callWith(*fib, *state, {Value::ofInteger(10)}).asInteger(), 55);
}

TEST(FunctionRoot, SlotKindMismatchIsAnInternalFailure) {
    RunState state;
    TreeKit kit;
    const auto root = kit.function("f", {intSlot(0)}, kit.block(), 1);
    EXPECT_THROW(static_cast<void>(callWith(*root, *state, {Value::ofLong(1)})), base::StateError);
    EXPECT_THROW(static_cast<void>(callWith(*root, *state, {})), base::StateError);
}

}  // namespace
}  // namespace vesk::truffle::testing
