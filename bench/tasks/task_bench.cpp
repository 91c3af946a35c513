// Ten thousand tasks per iteration, in one run: all started before the first
// await (every thread queues for the run's lock), and one at a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {
namespace {

constexpr std::int32_t taskCount = 10'000;

std::shared_ptr<const PreparedProgram> prepare() {
    std::ostringstream errors;
    const std::vector<std::string> folders{VESK_BENCH_PROGRAM};
    const auto set = compiler::programModuleSet(folders, VESK_MODULES_DIR, errors);
    const auto lowered = set ? compiler::compileProgram(*set, errors) : std::nullopt;
    if (!lowered) {
        std::cerr << errors.str();
        std::abort();
    }
    IntrinsicRegistry registry;
    registerStandardIntrinsics(registry);
    return PreparedProgram::prepare(compiler::assemble::assembleProgram(*lowered).artifact, registry);
}

void run(benchmark::State& bench, std::string_view name) {
    const auto program = prepare();
    const auto state = execution::ExecutionState::create(
        execution::ExecutionContext::Builder().build(), *program->annotations(),
        std::shared_ptr<const GuestValueFactory>(program, &program->values()));
    const FunctionRootNode& timed = *program->function("task_bench", name);
    const Value count = Value::ofInteger(taskCount);
    constexpr std::int32_t expected = taskCount * (taskCount - 1) / 2;
    for (auto _ : bench) {
        if (callWith(timed, *state, {count}).asInteger() != expected) {
            bench.SkipWithError("a task result went missing");
            break;
        }
    }
    state->close(nullptr);
    bench.SetItemsProcessed(bench.iterations() * taskCount);
}

void startThenAwait(benchmark::State& bench) { run(bench, "startThenAwait"); }
void startAndAwaitEach(benchmark::State& bench) { run(bench, "startAndAwaitEach"); }
BENCHMARK(startThenAwait)->Unit(benchmark::kMillisecond);
BENCHMARK(startAndAwaitEach)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::truffle::testing
