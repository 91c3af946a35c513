// A keyed list of 10,000 rows through the UI toolkit and its recording
// backend, in one run: the mount, then the change of one row's field (median
// of many), then the list reordered by moving its last row to the front
// (median of several). The counters give each phase and its ratio to the
// mount; a change must stay a small fraction of it, since it re-renders one
// row and not the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "truffle/compiled_program.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {
namespace {

constexpr std::int32_t rowCount = 10'000;
constexpr int changeCount = 200;
constexpr int moveCount = 5;

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void keyedList(benchmark::State& bench) {
    const ProgramState state(prepareCompiled(VESK_BENCH_PROGRAM, VESK_MODULES_DIR));
    const auto& program = state.program();
    const FunctionRootNode& mount = *program->function("keyed_list", "mount");
    const FunctionRootNode& changeOne = *program->function("keyed_list", "changeOne");
    const FunctionRootNode& moveOne = *program->function("keyed_list", "moveOne");
    const FunctionRootNode& unmount = *program->function("keyed_list", "unmount");
    for (auto _ : bench) {
        const auto mountStart = Clock::now();
        const Value list = callWith(mount, *state, {Value::ofInteger(rowCount)});
        const double mountSeconds = secondsOf(Clock::now() - mountStart);

        std::vector<double> changes;
        for (int index = 0; index < changeCount; ++index) {
            const auto start = Clock::now();
            // The row's update and its text's update.
            if (callWith(changeOne, *state, {list}).asInteger() != 2) {
                bench.SkipWithError("a change did more than re-render its row");
                return;
            }
            changes.push_back(secondsOf(Clock::now() - start));
        }
        std::vector<double> moves;
        for (int index = 0; index < moveCount; ++index) {
            const auto start = Clock::now();
            // The root's and the column's updates and one move.
            if (callWith(moveOne, *state, {list}).asInteger() != 3) {
                bench.SkipWithError("a move did more than one move");
                return;
            }
            moves.push_back(secondsOf(Clock::now() - start));
        }
        const auto closeStart = Clock::now();
        callWith(unmount, *state, {list});
        const double closeSeconds = secondsOf(Clock::now() - closeStart);

        const double change = median(changes);
        const double move = median(moves);
        bench.counters["mount_s"] = mountSeconds;
        bench.counters["change_us"] = change * 1e6;
        bench.counters["move_ms"] = move * 1e3;
        bench.counters["close_s"] = closeSeconds;
        bench.counters["change_per_mount_pct"] = 100.0 * change / mountSeconds;
        bench.counters["move_per_mount_pct"] = 100.0 * move / mountSeconds;
    }
}
BENCHMARK(keyedList)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace vesk::truffle::testing
