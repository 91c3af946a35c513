// The program that builds and drops two-object cycles
// (tests/programs/reference_cycles), at two counts. The peak resident memory
// of each run is reported as `peak_MB` (reset before the run through
// /proc/self/clear_refs, read from VmHWM after it) beside the growth over the
// memory resident before it, `growth_MB`: flat means the same figures at
// 100,000 and at 1,000,000 cycles. Run it alone: the figures are the process's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {
namespace {

const PreparedProgram& program() {
    static const std::shared_ptr<const PreparedProgram> prepared = [] {
        std::ostringstream errors;
        const std::vector<std::string> folders{VESK_CYCLES_PROGRAM};
        const auto selection = compiler::selectProgram(folders, VESK_MODULES_DIR, errors);
        const auto lowered = selection ? compiler::compileProgram(selection->set, errors) : std::nullopt;
        if (!lowered) {
            std::cerr << errors.str();
            std::abort();
        }
        return PreparedProgram::prepare(compiler::assemble::assembleProgram(*lowered).artifact, standardIntrinsics());
    }();
    return *prepared;
}

// A figure of /proc/self/status in kB ("VmHWM", "VmRSS"), 0 where unknown.
double statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":")) {
            return std::stod(line.substr(key.size() + 1));
        }
    }
    return 0;
}

// Lets the peak start again from the memory resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void droppedCycles(benchmark::State& bench) {
    const FunctionRootNode& dropCycles = *program().function("reference_cycles", "dropCycles");
    RunState state;
    const auto count = static_cast<std::int32_t>(bench.range(0));
    double peak = 0;
    double growth = 0;
    for (auto _ : bench) {
        resetPeak();
        const double before = statusKilobytes("VmRSS");
        benchmark::DoNotOptimize(callWith(dropCycles, *state, {Value::ofInteger(count)}));
        const double after = statusKilobytes("VmHWM");
        peak = std::max(peak, after);
        growth = std::max(growth, after - before);
    }
    bench.counters["peak_MB"] = peak / 1024;
    bench.counters["growth_MB"] = growth / 1024;
}
BENCHMARK(droppedCycles)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vesk::truffle::testing
