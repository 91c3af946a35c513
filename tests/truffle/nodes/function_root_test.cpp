#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "test_support.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// An object argument whose host part is watched: once every reference to the
// value is gone, `watched` has expired.
struct WatchedProbe {
    Value value;
    std::weak_ptr<RuntimeValues::HostObject> watched;
};

WatchedProbe watchedProbe() {
    auto host = std::make_shared<RuntimeValues::HostObject>();
    std::weak_ptr<RuntimeValues::HostObject> watched = host;
    Value value = RuntimeValues::OpaqueValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.FieldIdentity", {}, core::CoreValueCategory::IDENTITY,
                                             core::CoreNullability::NON_NULL),
        std::move(host), u"probe");
    return {std::move(value), std::move(watched)};
}

TEST(FunctionRoot, FibonacciOfTwentyIs6765) {
    RunState state;
    TreeKit kit;
    const auto handle = std::make_shared<CallTargetHandle>("fib");
    const auto fib = fibonacci(kit, handle);
    const Value result = callWith(*fib, *state, {Value::ofInteger(20)});
    ASSERT_EQ(result.kind(), RuntimeValues::ValueKind::Integer);
    EXPECT_EQ(result.asInteger(), 6765);
}

// A handle prepared on reach: threads reaching it together build it once; a
// failing preparation reaches its caller, and the next reach tries again.
TEST(FunctionRoot, HandlePreparedOnFirstReachOnceAcrossThreads) {
    TreeKit kit;
    std::atomic<int> attempts = 0;
    std::shared_ptr<const FunctionRootNode> root;
    std::shared_ptr<CallTargetHandle> handle;
    handle = std::make_shared<CallTargetHandle>("fib", [&] {
        if (attempts.fetch_add(1) == 0) {
            throw base::StateError("cannot prepare fib (test): first attempt");
        }
        root = fibonacci(kit, handle);  // binds the handle
    });
    EXPECT_THROW(static_cast<void>(handle->target()), base::StateError);
    std::vector<std::thread> threads;
    std::atomic<int> results = 0;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            RunState state;
            if (callWith(handle->target(), *state, {Value::ofInteger(10)}).asInteger() == 55) {
                ++results;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results.load(), 4);
    EXPECT_EQ(attempts.load(), 2);
    EXPECT_EQ(&handle->target(), root.get());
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
    auto [probe, watched] = watchedProbe();
    EXPECT_EQ(callWith(*f, *state, {std::move(probe)}).asInteger(), 1);
    EXPECT_TRUE(watched.expired());
    const ValueStack::Allocation next(2);  // where f's slots were
    EXPECT_TRUE(next.data()[0].isEmpty());
    EXPECT_TRUE(next.data()[1].isEmpty());
}

// Allocations that start a chunk (the thread's first, or one past a full
// chunk) give the stack back as they found it, so the next allocation at
// each level lands where the ended one was.
TEST(ValueStack, AllocationsThatStartAChunkRestoreTheStack) {
    ValueStack stack;
    {
        const ValueStack::Allocation none(stack, 0);  // before the stack has any chunk
        const ValueStack::Allocation first(stack, 2);
    }
    const ValueStack::Allocation first(stack, 2);
    ASSERT_NE(first.data(), nullptr);
    const Value* crossed = nullptr;
    {
        const ValueStack::Allocation large(stack, std::size_t{1} << 16);  // more than a chunk
        large.data()[0] = Value::ofInteger(1);
        crossed = large.data();
        const ValueStack::Allocation past(stack, 3);  // past the full large chunk
        past.data()[0] = Value::ofInteger(2);
    }
    const ValueStack::Allocation next(stack, 2);
    EXPECT_EQ(next.data(), first.data() + 2);
    const ValueStack::Allocation again(stack, std::size_t{1} << 16);
    EXPECT_EQ(again.data(), crossed);
    EXPECT_TRUE(again.data()[0].isEmpty());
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

// An operation that makes a fresh list, noting which argument it saw; with
// `keep` it holds on to its result too.
class ListMaker final : public IntrinsicOperation {
public:
    ListMaker(ArgumentUse use, bool keep) : use_(use), keep_(keep) {}
    [[nodiscard]] Value execute(const IntrinsicCall& call) const override {
        argument = call.arguments[0].heap();
        Value made = list({list({integer(1)})});
        result = made.heap();
        if (keep_) {
            kept = made;
        }
        return made;
    }
    [[nodiscard]] ArgumentUse argumentUse() const override { return use_; }

    mutable const RuntimeValues::HeapObject* argument = nullptr;
    mutable const RuntimeValues::HeapObject* result = nullptr;
    mutable Value kept;

private:
    const ArgumentUse use_;
    const bool keep_;
};

// outer(x) = inner(x), with `inner` bound to the handle it calls.
std::shared_ptr<const FunctionRootNode> forwardingTo(TreeKit& kit, const std::shared_ptr<const FunctionRootNode>& inner,
                                                     const FrameBinding& x) {
    const auto innerHandle = std::make_shared<CallTargetHandle>("inner");
    innerHandle->bind(inner);
    std::vector<ExpressionPtr> passed;
    passed.push_back(kit.read(x));
    return kit.function("outer", {x}, kit.block(kit.returns(kit.call(innerHandle, std::move(passed)))), 1);
}

// inner(x) = make(x), outer(x) = inner(x): a lone argument is copied unless
// the operation only reads it, and a result nothing else holds comes back
// through both returns as it was made; one held elsewhere is copied.
TEST(FunctionRoot, ValuesCrossCallsAsCopiesUnlessNothingCanTell) {
    struct Case {
        const char* name;
        ArgumentUse use;
        bool keep;
    };
    for (const Case& entry : {Case{"kept arguments", ArgumentUse::Kept, false},
                              Case{"read arguments", ArgumentUse::Read, false},
                              Case{"result held by the operation", ArgumentUse::Kept, true}}) {
        RunState state;
        TreeKit kit;
        const auto maker = std::make_shared<ListMaker>(entry.use, entry.keep);
        const FrameBinding x = objectSlot(0);
        std::vector<ExpressionPtr> made;
        made.push_back(kit.read(x));
        const auto inner =
            kit.function("inner", {x}, kit.block(kit.returns(kit.intrinsic(maker, nullptr, std::move(made)))), 1);
        const auto outer = forwardingTo(kit, inner, x);
        const Value argument = list({integer(2)});
        static_cast<void>(callWith(*inner, *state, {argument}));
        EXPECT_EQ(maker->argument == argument.heap(), entry.use == ArgumentUse::Read) << entry.name;
        const Value result = callWith(*outer, *state, {argument});
        // inner only hands its argument to an operation that reads it: outer lends it too.
        EXPECT_EQ(maker->argument == argument.heap(), entry.use == ArgumentUse::Read) << entry.name;
        EXPECT_EQ(result.heap() == maker->result, !entry.keep) << entry.name;
        EXPECT_TRUE(equal(result, list({list({integer(1)})}))) << entry.name;
    }
}

// outer(x) = inner(make(x)), inner reading its parameter in place: a computed
// argument reaches the callee as it was made when the callee only lends it or
// nothing else holds it, and as a copy when its maker still holds it.
TEST(FunctionRoot, ComputedArgumentIsHandedOverLentOrCopied) {
    struct Case {
        const char* name;
        bool innerLends;
        bool makerKeeps;
        bool same;
    };
    for (const Case& entry :
         {Case{"lent to a reading callee", true, true, true}, Case{"held by its maker", false, true, false},
          Case{"held by nothing else", false, false, true}}) {
        RunState state;
        TreeKit kit;
        const auto maker = std::make_shared<ListMaker>(ArgumentUse::Kept, entry.makerKeeps);
        const auto reader = std::make_shared<ListMaker>(ArgumentUse::Read, false);
        const FrameBinding x = objectSlot(0);
        std::vector<ExpressionPtr> read;
        read.push_back(kit.read(x));
        ExpressionPtr reading = kit.intrinsic(reader, nullptr, std::move(read));
        // A statement before the reading operation: the callee no longer lends.
        const auto inner =
            entry.innerLends
                ? kit.function("inner", {x}, kit.block(kit.returns(std::move(reading))), 1)
                : kit.function("inner", {x}, kit.block(kit.evaluate(kit.integer(0)), kit.returns(std::move(reading))),
                               1);
        ASSERT_EQ(inner->lendsArgument(), entry.innerLends) << entry.name;
        const auto innerHandle = std::make_shared<CallTargetHandle>("inner");
        innerHandle->bind(inner);
        std::vector<ExpressionPtr> made;
        made.push_back(kit.read(x));
        std::vector<ExpressionPtr> passed;
        passed.push_back(kit.intrinsic(maker, nullptr, std::move(made)));
        const auto outer =
            kit.function("outer", {x}, kit.block(kit.returns(kit.call(innerHandle, std::move(passed)))), 1);
        static_cast<void>(callWith(*outer, *state, {list({integer(2)})}));
        EXPECT_EQ(reader->argument == maker->result, entry.same) << entry.name;
    }
}

// A caller lends its argument only to a function whose body is nothing but
// the reading operation on its first parameter: anything run before the
// operation could change a lent value, so such a callee gets a copy.
TEST(FunctionRoot, ArgumentIsLentOnlyToAFunctionThatJustReadsIt) {
    struct Case {
        const char* name;
        bool statementFirst;
        bool receiver;
        bool lent;
    };
    for (const Case& entry : {Case{"returns the operation's result", false, false, true},
                              Case{"runs a statement first", true, false, false},
                              Case{"operation on a receiver", false, true, false}}) {
        RunState state;
        TreeKit kit;
        const auto maker = std::make_shared<ListMaker>(ArgumentUse::Read, false);
        const FrameBinding x = objectSlot(0);
        std::vector<ExpressionPtr> made;
        made.push_back(kit.read(x));
        ExpressionPtr operation = kit.intrinsic(maker, entry.receiver ? kit.integer(1) : nullptr, std::move(made));
        const auto inner =
            entry.statementFirst
                ? kit.function("inner", {x}, kit.block(kit.evaluate(kit.integer(0)), kit.returns(std::move(operation))), 1)
                : kit.function("inner", {x}, kit.block(kit.returns(std::move(operation))), 1);
        EXPECT_EQ(inner->lendsArgument(), entry.lent) << entry.name;
        const auto outer = forwardingTo(kit, inner, x);
        const Value argument = list({integer(2)});
        static_cast<void>(callWith(*outer, *state, {argument}));
        EXPECT_EQ(maker->argument == argument.heap(), entry.lent) << entry.name;
        EXPECT_TRUE(equal(argument, list({integer(2)}))) << entry.name;
    }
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

// outer(p) = inner(p) (and inner(p, p), each argument made in its
// parameter's slot) fails inside the direct call: the arguments already made
// in inner's slots when the failure comes (the depth check, a body that
// throws, a slot of another kind, a later argument that fails) are released,
// and every slot is empty again.
TEST(FunctionRoot, FailingDirectCallLeavesNoReferenceInItsSlots) {
    enum class Failure { Runaway, Body, SlotKind, LaterArgument };
    struct Case {
        const char* name;
        Failure failure;
        std::int32_t arity;
    };
    const Case cases[] = {{"runaway recursion", Failure::Runaway, 1},
                          {"failing body", Failure::Body, 1},
                          {"argument of another kind", Failure::SlotKind, 1},
                          {"runaway recursion, two arguments", Failure::Runaway, 2},
                          {"failing body, two arguments", Failure::Body, 2},
                          {"argument of another kind, two arguments", Failure::SlotKind, 2},
                          {"failing second argument", Failure::LaterArgument, 2}};
    for (const Case& entry : cases) {
        RunState state;
        TreeKit kit;
        const FrameBinding p = objectSlot(0);
        const auto handle = std::make_shared<CallTargetHandle>("inner");
        const auto callInner = [&] {
            std::vector<ExpressionPtr> passed;
            passed.push_back(kit.read(p));
            if (entry.arity == 2) {
                passed.push_back(entry.failure == Failure::LaterArgument
                                     ? kit.binary(BinaryOperator::Divide, kit.integer(1), kit.integer(0))
                                     : kit.read(p));
            }
            return kit.call(handle, std::move(passed));
        };
        std::vector<FrameBinding> parameters{p};
        if (entry.arity == 2) {
            parameters.push_back(objectSlot(1));
        }
        std::shared_ptr<const FunctionRootNode> inner;
        switch (entry.failure) {
            case Failure::Runaway:
                inner = kit.function("inner", parameters, kit.block(kit.returns(callInner())), entry.arity);
                break;
            case Failure::Body:
                inner = kit.function(
                    "inner", parameters,
                    kit.block(kit.write(objectSlot(entry.arity), kit.read(p)),
                              kit.returns(kit.binary(BinaryOperator::Divide, kit.integer(1), kit.integer(0)))),
                    entry.arity + 1);
                break;
            case Failure::SlotKind:
                parameters.back() = intSlot(entry.arity - 1);
                inner = kit.function("inner", parameters, kit.block(), entry.arity);
                break;
            case Failure::LaterArgument:
                inner = kit.function("inner", parameters, kit.block(), entry.arity);
                break;
        }
        handle->bind(inner);
        const auto outer = kit.function("outer", {p}, kit.block(kit.returns(callInner())), 1);
        auto [probe, watched] = watchedProbe();
        EXPECT_ANY_THROW(static_cast<void>(callWith(*outer, *state, {std::move(probe)}))) << entry.name;
        EXPECT_TRUE(watched.expired()) << entry.name;
        EXPECT_EQ(RuntimeValueExecution::current(), nullptr) << entry.name;
        const ValueStack::Allocation next(4);  // where outer's and inner's slots were
        for (std::size_t i = 0; i < next.size(); ++i) {
            EXPECT_TRUE(next.data()[i].isEmpty()) << entry.name << " slot " << i;
        }
    }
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
