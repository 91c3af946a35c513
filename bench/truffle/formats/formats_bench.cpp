// Typed JSON through the mapper: `decode` reads the file named by
// VESK_FORMATS_INPUT (a JSON array of small records, formats_bench.py writes
// it) into a List<Record> of guest objects, `encode` writes that list back;
// both are Vesk functions (records/records.vesk) calling std.json, so the
// time includes the intrinsic call, the plan lookup, the UTF-16 text and
// every record's constructor. compare_python.sh prints the ratios to
// Python's json.loads / json.dumps on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/text.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::testing {
namespace {

std::shared_ptr<const PreparedProgram> prepare() {
    std::ostringstream errors;
    const auto set = compiler::programModuleSet({VESK_FORMATS_RECORDS}, VESK_MODULES_DIR, errors);
    const auto lowered = set ? compiler::compileProgram(*set, errors) : std::nullopt;
    if (!lowered) {
        std::cerr << errors.str();
        std::abort();
    }
    IntrinsicRegistry registry;
    registerStandardIntrinsics(registry);
    return PreparedProgram::prepare(compiler::assemble::assembleProgram(*lowered).artifact, std::move(registry));
}

// The program and one run's state over its annotations and value factory.
struct Run {
    std::shared_ptr<const PreparedProgram> program = prepare();
    std::shared_ptr<execution::ExecutionState> state = execution::ExecutionState::create(
        execution::ExecutionContext::Builder().build(), *program->annotations(),
        std::shared_ptr<const execution::GuestValueFactory>(program, &program->values()));

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    Run() = default;
    ~Run() { state->close(nullptr); }

    [[nodiscard]] Value call(std::string_view name, Value argument) const {
        return callWith(*program->function("records", name), *state, {std::move(argument)});
    }
};

Value input() {
    const char* path = std::getenv("VESK_FORMATS_INPUT");
    if (path == nullptr) {
        std::cerr << "VESK_FORMATS_INPUT names no input (compare_python.sh makes one)\n";
        std::abort();
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return RuntimeValues::string(base::utf8ToUtf16(text.str()));
}

void decode(benchmark::State& bench) {
    const Run run;
    const Value text = input();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(run.call("decode", text));
    }
}

void encode(benchmark::State& bench) {
    const Run run;
    const Value records = run.call("decode", input());
    for (auto _ : bench) {
        benchmark::DoNotOptimize(run.call("encode", records));
    }
}

BENCHMARK(decode)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::truffle::testing
