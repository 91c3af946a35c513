// Ten thousand tasks per iteration, in one run: all started before the first
// await (every thread queues for the run's lock), and one at a time; and
// 3,000 tasks that each wait 2 s, all started before the first await, whose
// time over the 2 s is what starting a blocked task costs.
#include <benchmark/benchmark.h>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {
namespace {

constexpr std::int32_t taskCount = 10'000;

void run(benchmark::State& bench, std::string_view name) {
    const ProgramState state(prepareCompiled(VESK_BENCH_PROGRAM, VESK_MODULES_DIR));
    const auto& program = state.program();
    const FunctionRootNode& timed = *program->function("task_bench", name);
    const Value count = Value::ofInteger(taskCount);
    constexpr std::int32_t expected = taskCount * (taskCount - 1) / 2;
    for (auto _ : bench) {
        if (callWith(timed, *state, {count}).asInteger() != expected) {
            bench.SkipWithError("a task result went missing");
            break;
        }
    }
    bench.SetItemsProcessed(bench.iterations() * taskCount);
}

void startBlockedThenAwait(benchmark::State& bench) {
    constexpr std::int32_t blockedCount = 3'000;
    const ProgramState state(prepareCompiled(VESK_BENCH_PROGRAM, VESK_MODULES_DIR));
    const FunctionRootNode& timed = *state.program()->function("task_bench", "startBlockedThenAwait");
    const Value count = Value::ofInteger(blockedCount);
    const Value seconds = Value::ofLong(2);
    for (auto _ : bench) {
        if (callWith(timed, *state, {count, seconds}).asInteger() != blockedCount * (blockedCount - 1) / 2) {
            bench.SkipWithError("a task result went missing");
            break;
        }
    }
    bench.SetItemsProcessed(bench.iterations() * blockedCount);
}

void startThenAwait(benchmark::State& bench) { run(bench, "startThenAwait"); }
void startAndAwaitEach(benchmark::State& bench) { run(bench, "startAndAwaitEach"); }
BENCHMARK(startThenAwait)->Unit(benchmark::kMillisecond);
BENCHMARK(startAndAwaitEach)->Unit(benchmark::kMillisecond);
BENCHMARK(startBlockedThenAwait)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vesk::truffle::testing
