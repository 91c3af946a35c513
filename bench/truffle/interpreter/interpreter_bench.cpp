// The interpreter on two small programs built as node trees by hand:
// recursive fib(30), and summing a list of 1,000,000 integers with a
// condition loop over LIST_GET. compare_lua.sh runs the same algorithms in
// Lua 5.4 and prints the ratios.
#include <benchmark/benchmark.h>

#include "truffle/nodes/tree_kit.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

constexpr std::int32_t listLength = 1'000'000;

void fib30(benchmark::State& bench) {
    RunState state;
    TreeKit kit;
    const auto handle = std::make_shared<CallTargetHandle>("fib");
    const auto fib = fibonacci(kit, handle);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(*fib, *state, {Value::ofInteger(30)}));
    }
}
BENCHMARK(fib30)->Unit(benchmark::kMillisecond);

Value listGet(const IntrinsicCall& call) {
    return call.receiver.as<RuntimeValues::ListValue>().list().get(static_cast<std::size_t>(call.arguments[0].asInteger()));
}

Value listSize(const IntrinsicCall& call) {
    return Value::ofInteger(static_cast<std::int32_t>(call.receiver.as<RuntimeValues::ListValue>().list().size()));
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
    const FrameBinding n = intSlot(3);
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
    const auto sum = kit.function("sum", {xs}, std::move(body), 4);
    std::vector<Value> elements;
    for (std::int32_t k = 0; k < listLength; ++k) {
        elements.push_back(Value::ofInteger(k % 1000));
    }
    const Value list = RuntimeValues::ListValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.List", {}, core::CoreValueCategory::VALUE,
                                             core::CoreNullability::NON_NULL),
        std::move(elements));
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(*sum, *state, {list}));
    }
}
BENCHMARK(listSum)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::truffle::testing
