// Compiled Vesk on the interpreter benchmarks (interpreter/benchmarks.vesk):
// each benchmark calls one function of the prepared program; the inputs
// (the list of 1,000,000 integers, the counter object) are made by Vesk code
// once, outside the timed loop. `prepareModules` is the start-up cost of the
// whole module tree: reading its artifact and preparing every definition.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/artifact_writer.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {
namespace {

core::CoreProgramArtifact compile(std::vector<std::string> folders) {
    std::ostringstream errors;
    const auto selection = compiler::selectProgram(folders, VESK_MODULES_DIR, errors);
    const auto lowered = selection ? compiler::compileProgram(selection->set, errors) : std::nullopt;
    if (!lowered) {
        std::cerr << errors.str();
        std::abort();
    }
    return compiler::assemble::assembleProgram(*lowered).artifact;
}

const PreparedProgram& program() {
    static const std::shared_ptr<const PreparedProgram> prepared =
        PreparedProgram::prepare(compile({VESK_BENCH_PROGRAM}), standardIntrinsics());
    return *prepared;
}

const FunctionRootNode& function(std::string_view name) { return *program().function("interpreter", name); }

// Times `name` called with the values `setup` (another function, or none) makes.
void run(benchmark::State& bench, std::string_view name, std::string_view setup = {}) {
    RunState state;
    std::vector<Value> arguments;
    if (!setup.empty()) {
        arguments.push_back(callWith(function(setup), *state, {}));
    }
    const FunctionRootNode& timed = function(name);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(callWith(timed, *state, arguments));
    }
}

void fib30(benchmark::State& bench) { run(bench, "fib30"); }
void fib30Dispatched(benchmark::State& bench) { run(bench, "fib30Dispatched"); }
void listSum(benchmark::State& bench) { run(bench, "listSum", "numbers"); }
void listForSum(benchmark::State& bench) { run(bench, "listForSum", "numbers"); }
void loop(benchmark::State& bench) { run(bench, "loop"); }
void fieldSum(benchmark::State& bench) { run(bench, "fieldSum", "counter"); }
void fieldCount(benchmark::State& bench) { run(bench, "fieldCount", "counter"); }
void stringBuild(benchmark::State& bench) { run(bench, "stringBuild"); }
void wordCount(benchmark::State& bench) { run(bench, "wordCount"); }
void nestedChain(benchmark::State& bench) { run(bench, "nestedChain"); }
BENCHMARK(fib30)->Unit(benchmark::kMillisecond);
BENCHMARK(fib30Dispatched)->Unit(benchmark::kMillisecond);
BENCHMARK(listSum)->Unit(benchmark::kMillisecond);
BENCHMARK(listForSum)->Unit(benchmark::kMillisecond);
BENCHMARK(loop)->Unit(benchmark::kMillisecond);
BENCHMARK(fieldSum)->Unit(benchmark::kMillisecond);
BENCHMARK(fieldCount)->Unit(benchmark::kMillisecond);
BENCHMARK(stringBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(wordCount)->Unit(benchmark::kMillisecond);
BENCHMARK(nestedChain)->Unit(benchmark::kMillisecond);

void prepareModules(benchmark::State& bench) {
    const std::vector<std::uint8_t> bytes = core::writeProgramArtifact(compile({VESK_MODULES_DIR}));
    for (auto _ : bench) {
        benchmark::DoNotOptimize(PreparedProgram::prepare(core::readProgramArtifact(bytes), standardIntrinsics()));
    }
}
BENCHMARK(prepareModules)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::truffle::testing
