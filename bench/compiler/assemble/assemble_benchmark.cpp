/*
 * Times assembling, writing and reading separately over one synthetic call graph. Each benchmark
 * builds its input, earlier steps included, before the timed loop, so the loop covers a single
 * call. The graph works because an id is computed from a function's number alone, which lets a
 * function name its partner before that partner is made. Sizes 1000 and 8000 run for each step, so
 * a time that grows well beyond eightfold points to a cost that is not linear.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/assemble/assembler.hpp"
#include "compiler/assemble/lowered_fixture.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/artifact_writer.hpp"

// Assembling, writing and reading a program of `range(0)` functions in pairs
// that call each other (each pair one group), with an occurrence and a span
// per function: the shape of the stages, until the whole module tree can be
// measured through veskc build.
namespace {

using namespace vesk;
namespace testing = vesk::compiler::testing;

// Keeps the fixture's sources and replaces its definitions and annotations. `count` has to be
// even: n ^ 1 pairs 6 with 7 and 7 with 6, while an odd count would leave the last function
// calling an id that has no definition.
compiler::lower::LoweredProgram pairedFunctions(std::size_t count) {
    compiler::lower::LoweredProgram program = testing::loweredFixture();
    // A reference into `program.sources`, so that list must stay untouched while the spans below
    // are made.
    const auto& file = program.sources.front();
    program.definitions.clear();
    program.annotations.clear();
    const auto id = [](std::size_t n) {
        core::ContentHash::Bytes bytes{};
        bytes[0] = 0xC4;
        bytes[1] = 0x4C;
        // Writes n big-endian into the last eight bytes: 258 gives bytes[30] = 1 and bytes[31] =
        // 2. Distinct numbers therefore give distinct bytes, and the same number gives the same
        // bytes at the definition and at the call.
        for (std::size_t i = 0; i < 8; ++i) {
            bytes[31 - i] = static_cast<std::uint8_t>(n >> (8 * i));
        }
        return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(bytes)), 0);
    };
    for (std::size_t n = 0; n < count; ++n) {
        const core::CoreDefinitionLinkPtr partner = core::DefinitionReference::External::make(id(n ^ 1));
        const auto body = core::CoreExpression::Call::make(
            {.nodeIndex = 2,
             .target = partner,
             .arguments = {core::CoreArgument(
                 {.value = core::CoreExpression::Literal::make(
                      {.nodeIndex = 3, .value = static_cast<std::int32_t>(n), .type = testing::integer()}),
                  .parameterIndex = 0})},
             .type = testing::integer()});
        const auto callable = core::CoreDefinition::Callable::make(
            {.parameters = {core::CoreCallableParameter({.name = "n", .type = testing::integer(), .localIndex = 0})},
             .returnType = testing::integer(),
             .locals = {core::CoreLocal({.index = 0, .type = testing::integer(), .kind = core::CoreLocalKind::PARAMETER})},
             .body = testing::returning(body)});
        const source::SourceSpan root(file, 0, 10, 0);
        const std::string name = "f" + std::to_string(n);
        // The final entry pairs node 2 with the partner's id. It has to agree with the call above,
        // which has nodeIndex 2 and the same target.
        program.definitions.push_back({id(n), callable, core::CoreDefinitionRole::FUNCTION,
                                       core::CoreDefinitionOrigin(name, root, {{0, root}}, "authored/" + name, {}),
                                       {{2, id(n ^ 1)}}});
    }
    return program;
}

void BM_AssembleProgram(benchmark::State& state) {
    const auto program = pairedFunctions(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(compiler::assemble::assembleProgram(program));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AssembleProgram)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_WriteArtifact(benchmark::State& state) {
    // Assembled once outside the loop, so that only the serialising is timed.
    const auto assembled = compiler::assemble::assembleProgram(pairedFunctions(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::writeProgramArtifact(assembled.artifact));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteArtifact)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ReadArtifact(benchmark::State& state) {
    const auto bytes = compiler::assemble::buildArtifact(pairedFunctions(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::readProgramArtifact(bytes));
    }
    // Counts bytes rather than functions, so the reported rate is artifact bytes per second.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadArtifact)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
