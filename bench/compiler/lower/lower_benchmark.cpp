/*
 * Times three spans of the compiler pipeline on the real modules tree: lowering alone, the full
 * path from loading to artifact bytes, and reading those bytes back. What a benchmark does before
 * its loop is not timed, so the position of the load and check calls decides what each one
 * measures.
 */
#include <benchmark/benchmark.h>

#include "compiler/assemble/assembler.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lower.hpp"
#include "core/artifact/artifact_reader.hpp"

// The stages of `veskc build` over the whole modules/ tree: lowering a checked
// set, and everything from the texts on disk to the artifact's bytes.
namespace {

using namespace vesk::compiler;

void lowerModules(benchmark::State& state) {
    const check::ModuleSet set = check::loadModuleSet(VESK_MODULES_DIR);
    const check::CheckedProgram checked = check::checkModuleSet(set);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lower::lowerProgram(set, checked));
    }
}
BENCHMARK(lowerModules)->Unit(benchmark::kMillisecond);

// Every stage is repeated in each iteration, and nothing is carried over from the one before.
void buildModules(benchmark::State& state) {
    for (auto _ : state) {
        const check::ModuleSet set = check::loadModuleSet(VESK_MODULES_DIR);
        const check::CheckedProgram checked = check::checkModuleSet(set);
        benchmark::DoNotOptimize(assemble::buildArtifact(lower::lowerProgram(set, checked)));
    }
}
BENCHMARK(buildModules)->Unit(benchmark::kMillisecond);

void readModulesArtifact(benchmark::State& state) {
    const check::ModuleSet set = check::loadModuleSet(VESK_MODULES_DIR);
    // The checked program is a temporary that lives until the end of this statement, long enough
    // for lowering and building to use it.
    const std::vector<std::uint8_t> bytes = assemble::buildArtifact(lower::lowerProgram(set, check::checkModuleSet(set)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk::core::readProgramArtifact(bytes));
    }
}
BENCHMARK(readModulesArtifact)->Unit(benchmark::kMillisecond);

}  // namespace
