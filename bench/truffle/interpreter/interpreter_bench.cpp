// The interpreter on small programs built as node trees by hand: recursive
// fib(30), directly and as a method reached through dispatch, summing a list
// of 1,000,000 integers, once with a condition loop over LIST_GET and once
// with a for loop over the list's iterator, and a million field reads
// (fieldSum) and read-and-writes (fieldCount) of a guest object.
// compare_lua.sh runs the same algorithms in Lua 5.4 and prints the ratios.
#include <benchmark/benchmark.h>

#include "truffle/nodes/iteration.hpp"
#include "truffle/nodes/method_dispatch.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/container_iterators.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// Serves both as the element count of `integerList` and as the loop limit in `overCounter`, so
// changing it rescales the list and the field benchmarks together.
constexpr std::int32_t listLength = 1'000'000;

void fib30(benchmark::State& bench) {
    // State, tree and handle are set up before the timed loop, so an iteration measures just the
    // call and its recursion.
    RunState state;
    TreeKit kit;
    const auto handle = std::make_shared<CallTargetHandle>("fib");
    const auto fib = fibonacci(kit, handle);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(*fib, *state, {Value::ofInteger(30)}));
    }
}
BENCHMARK(fib30)->Unit(benchmark::kMillisecond);

// fib as a method: fib(n) = n < 2 ? n : this.fib(n - 1) + this.fib(n - 2),
// each recursive call dispatched on the receiver's method table.
void fib30Dispatched(benchmark::State& bench) {
    RunState state;
    TreeKit kit;
    // The call nodes and the object's dispatch table must use this same id. The recursion is
    // closed through it at run time: call node, receiver, table entry, handle, function.
    const core::DefinitionId slot = definitionId(50);
    // The handle exists before the function does, so it starts without a target and gets one from
    // `bind` once the tree is complete.
    const auto handle = std::make_shared<CallTargetHandle>("fib");
    const FrameBinding self = objectSlot(0);
    const FrameBinding n = intSlot(1);
    const auto builtins = std::make_shared<const RuntimeValues::BuiltinDispatch>();
    // Each use builds a fresh call node with its own argument and dispatch nodes, because a tree
    // owns its children. `recurse(1)` and `recurse(2)` are therefore two separate call sites that
    // share just `builtins`.
    auto recurse = [&](std::int32_t minus) {
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(kit.binary(BinaryOperator::Subtract, kit.read(n), kit.integer(minus)));
        return std::make_unique<const ExpressionNodes::DispatchedCall>(
            kit.at(), false, std::make_unique<const MethodDispatchNode>(slot, builtins), kit.read(self),
            ExpressionNodes::CallArgumentNodes(std::move(arguments), {0}), std::vector<ExpressionPtr>{});
    };
    // The else block is empty: for n of 2 or more, control falls through to the second return. For
    // n = 30 that makes 2 * fib(31) - 1 = 2,692,537 calls, counting the outermost one.
    auto body = kit.block(kit.ifElse(kit.binary(BinaryOperator::Less, kit.read(n), kit.integer(2)),
                                     kit.block(kit.returns(kit.read(n))), kit.block()),
                          kit.returns(kit.binary(BinaryOperator::Add, recurse(1), recurse(2))));
    // The final 2 matches the frame slots in use, 0 for the receiver and 1 for n. A new local
    // needs a new slot and a larger number here.
    const auto fib = kit.function("fib", {self, n}, std::move(body), 2);
    handle->bind(fib);
    // The type has no fields. What matters is its single dispatch entry, which leads from the slot
    // to the handle bound above.
    const auto info = RuntimeValues::AggregateInfo::make(RuntimeValues::AggregateInfo::Parts{
        .definition = definitionId(51),
        .name = "Fib",
        .fieldCount = 0,
        .fields = {},
        .dispatch = {{slot, RuntimeValues::DispatchTarget::Callable::make(handle, {}, true)}},
        .ancestors = {definitionId(51)},
        .annotations = nullptr});
    const Value object = RuntimeValues::ObjectValue::make(info, RuntimeValues::RuntimeTypes::stringType().shared());
    for (auto _ : bench) {
        // The receiver goes first because `self` is parameter 0. This outermost call enters `fib`
        // directly; the calls inside it go through dispatch.
        benchmark::DoNotOptimize(callWith(*fib, *state, {object, Value::ofInteger(30)}));
    }
}
BENCHMARK(fib30Dispatched)->Unit(benchmark::kMillisecond);

// The index must not be negative, since the cast would turn it into a huge `size_t`. The loop in
// `listSum` passes 0 to n - 1.
Value listGet(const IntrinsicCall& call) {
    return call.receiver.as<RuntimeValues::ListValue>().list().get(static_cast<std::size_t>(call.arguments[0].asInteger()));
}

Value listSize(const IntrinsicCall& call) {
    return Value::ofInteger(static_cast<std::int32_t>(call.receiver.as<RuntimeValues::ListValue>().list().size()));
}

Value integerList() {
    std::vector<Value> elements;
    for (std::int32_t k = 0; k < listLength; ++k) {
        // The values cycle through 0 to 999, which keeps the total within 32 bits: 1,000 cycles of
        // 499,500 give 499,500,000.
        elements.push_back(Value::ofInteger(k % 1000));
    }
    return RuntimeValues::ListValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.List", {RuntimeValues::RuntimeTypes::integerType().shared()},
                                             core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL),
        std::move(elements));
}

// sum(xs): s = 0; i = 0; n = size(xs); while (i < n) { s = s + xs[i]; i = i + 1 }; return s
void listSum(benchmark::State& bench) {
    RunState state;
    TreeKit kit;
    const auto get = intrinsicOperation(&listGet);
    const auto size = intrinsicOperation(&listSize);
    const FrameBinding xs = objectSlot(0);
    const FrameBinding s = intSlot(1);
    const FrameBinding i = intSlot(2);
    // The size is read once into this slot before the loop, so a pass costs one list intrinsic,
    // the get, and not two.
    const FrameBinding n = intSlot(3);
    // The argument nodes are gathered here and then moved into the get call, the one node that
    // uses them.
    std::vector<ExpressionPtr> index;
    index.push_back(kit.read(i));
    auto body = kit.block(
        kit.write(s, kit.integer(0)), kit.write(i, kit.integer(0)),
        kit.write(n, kit.intrinsic(size, kit.read(xs), {})),
        kit.whileLoop(kit.binary(BinaryOperator::Less, kit.read(i), kit.read(n)),
                      kit.block(kit.write(s, kit.binary(BinaryOperator::Add, kit.read(s),
                                                        kit.intrinsic(get, kit.read(xs), std::move(index)))),
                                kit.write(i, kit.binary(BinaryOperator::Add, kit.read(i), kit.integer(1))))),
        kit.returns(kit.read(s)));
    // Four slots: the parameter xs and the locals s, i and n. The locals are not parameters, so
    // the body must write each of them before reading it.
    const auto sum = kit.function("sum", {xs}, std::move(body), 4);
    const Value list = integerList();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(*sum, *state, {list}));
    }
}
BENCHMARK(listSum)->Unit(benchmark::kMillisecond);

// These three adapters form the loop's iterator protocol: the first makes an iterator from the
// list, and the other two receive that iterator as their receiver.
Value iteratorOf(const IntrinsicCall& call) { return RuntimeValues::nativeIteratorOf(call.receiver); }
Value hasNext(const IntrinsicCall& call) {
    // The receiver arrives as const, but the iterator's own methods need a mutable object, hence
    // the cast here and in `next`.
    auto& iterator = const_cast<RuntimeValues::NativeIteratorValue&>(call.receiver.as<RuntimeValues::NativeIteratorValue>());
    return Value::ofBoolean(iterator.hasNext());
}
Value next(const IntrinsicCall& call) {
    return const_cast<RuntimeValues::NativeIteratorValue&>(call.receiver.as<RuntimeValues::NativeIteratorValue>()).next();
}

// sum(xs): s = 0; for x in xs { s = s + x }; return s
void listForSum(benchmark::State& bench) {
    RunState state;
    TreeKit kit;
    const FrameBinding xs = objectSlot(0);
    const FrameBinding s = intSlot(1);
    const FrameBinding x = intSlot(2);
    // The loop node takes slot 3 for itself and stores each element in x; no other node in the
    // tree writes x, and the body just adds it to s.
    auto loop = std::make_unique<const IterationLoopNode>(
        IterationLoopNode::Bindings{objectSlot(3), x, std::nullopt}, kit.read(xs),
        std::make_unique<const StatementNodes::BuiltinIteratorFactory>(intrinsicOperation(&iteratorOf)),
        std::make_unique<const StatementNodes::BuiltinIteratorCursor>(intrinsicOperation(&hasNext),
                                                                      intrinsicOperation(&next)),
        std::make_unique<const StatementNodes::StatementBody>(
            kit.block(kit.write(s, kit.binary(BinaryOperator::Add, kit.read(s), kit.read(x))))));
    auto body = kit.block(kit.write(s, kit.integer(0)),
                          std::make_unique<const StatementNodes::For>(kit.at(), std::move(loop)),
                          kit.returns(kit.read(s)));
    const auto sum = kit.function("sum", {xs}, std::move(body), 4);
    // The same list contents as in `listSum`, so the two times differ by the way of looping and
    // not by the data.
    const Value list = integerList();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(*sum, *state, {list}));
    }
}
BENCHMARK(listForSum)->Unit(benchmark::kMillisecond);

// An identity object of type 52 with Integer fields step (1) and count (0).
Value counterObject() {
    const core::DefinitionId counter = definitionId(52);
    // `index` is the field's position in the object. The field nodes below pass the same numbers,
    // 0 for step and 1 for count, so reordering the fields means changing those too.
    const auto plan = [&](const char* name, std::int32_t index) {
        return RuntimeValues::FieldPlan(RuntimeValues::FieldPlan::Parts{
            .owner = core::DefinitionOccurrenceId(counter, 0),
            .name = name,
            .index = index,
            .publicField = true,
            .interceptors = {},
            .type = RuntimeValues::RuntimeTypes::integerType().shared(),
            .initializer = nullptr});
    };
    const auto info = RuntimeValues::AggregateInfo::make(RuntimeValues::AggregateInfo::Parts{
        .definition = counter,
        .name = "Counter",
        .fieldCount = 2,
        .fields = {plan("step", 0), plan("count", 1)},
        .dispatch = {},
        .ancestors = {counter},
        .annotations = nullptr});
    auto object = RuntimeValues::ObjectValue::make(
        info, RuntimeValues::RuntimeTypes::builtin("test.Counter", {}, core::CoreValueCategory::IDENTITY,
                                                   core::CoreNullability::NON_NULL)
                  .shared());
    // The plans carry no initializer, so both fields get their values here, before a guest node
    // reads them.
    object->writeRawField(RuntimeValues::FieldKey(counter, "step"), Value::ofInteger(1));
    object->writeRawField(RuntimeValues::FieldKey(counter, "count"), Value::ofInteger(0));
    return object;
}

// Runs `step(kit, o, i)` 1,000,000 times: i = 0; while (i < 1000000) { step; i = i + 1 }; return s.
template <typename Step>
void overCounter(benchmark::State& bench, Step step) {
    RunState state;
    TreeKit kit;
    const FrameBinding o = objectSlot(0);
    const FrameBinding s = intSlot(1);
    const FrameBinding i = intSlot(2);
    // `step` runs once, while the tree is built, and returns the statement to repeat. It is given
    // the slots of the object and of s; a step that leaves s alone makes the function return 0.
    auto body = kit.block(kit.write(s, kit.integer(0)), kit.write(i, kit.integer(0)),
                          kit.whileLoop(kit.binary(BinaryOperator::Less, kit.read(i), kit.integer(listLength)),
                                        kit.block(step(kit, o, s), kit.write(i, kit.binary(BinaryOperator::Add,
                                                                                             kit.read(i), kit.integer(1))))),
                          kit.returns(kit.read(s)));
    const auto run = kit.function("run", {o}, std::move(body), 3);
    // One object serves all iterations, so writes to it persist: `fieldCount` leaves count at
    // 1,000,000 after the first call and 2,000,000 after the second.
    const Value object = counterObject();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(*run, *state, {object}));
    }
}

// The name and the index must describe the same field of `counterObject`, and the key must carry
// that object's type id, 52.
ExpressionPtr readCounterField(TreeKit& kit, FrameBinding o, const char* name, std::size_t index) {
    return std::make_unique<const ExpressionNodes::ReadField>(kit.at(), false, kit.read(o),
                                                              RuntimeValues::FieldKey(definitionId(52), name), index);
}

// s = s + o.step, a million times.
void fieldSum(benchmark::State& bench) {
    // With step equal to 1 and s reset at the start of the call, each call returns 1,000,000.
    overCounter(bench, [](TreeKit& kit, FrameBinding o, FrameBinding s) {
        return kit.write(s, kit.binary(BinaryOperator::Add, kit.read(s), readCounterField(kit, o, "step", 0)));
    });
}
BENCHMARK(fieldSum)->Unit(benchmark::kMillisecond);

// o.count = o.count + 1, a million times.
void fieldCount(benchmark::State& bench) {
    // The slot of s is unused, as the result stays in the object. The return type is spelled out
    // so that the concrete node pointer converts to `StatementPtr`.
    overCounter(bench, [](TreeKit& kit, FrameBinding o, FrameBinding) -> StatementPtr {
        // Each pass does one field read and one field write. The closing 1 is the position of
        // count, the same as in the read.
        return std::make_unique<const StatementNodes::WriteField>(
            kit.at(), kit.read(o),
            kit.binary(BinaryOperator::Add, readCounterField(kit, o, "count", 1), kit.integer(1)),
            RuntimeValues::FieldKey(definitionId(52), "count"), 1);
    });
}
BENCHMARK(fieldCount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::truffle::testing
