// Typed JSON through the mapper: `decode` reads the file named by
// VESK_FORMATS_INPUT (a 10 MB JSON array of small records, formats_bench.py
// writes it) into List<Record>s of guest objects, `encode` writes them back;
// both are Vesk functions (records/records.vesk) calling std.json, so the
// time includes the intrinsic call, the plan lookup, the UTF-16 text and
// every record's constructor. compare_python.sh prints the ratios to
// Python's json.loads / json.dumps on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/formats/mapper_engine.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::testing {
namespace {

// The program and one run's state over its annotations and value factory.
struct Run {
    ProgramState state{prepareCompiled(VESK_FORMATS_RECORDS, VESK_MODULES_DIR)};
    const std::shared_ptr<const PreparedProgram>& program = state.program();

    [[nodiscard]] Value call(std::string_view name, Value argument) const {
        return callWith(*program->function("records", name), *state, {std::move(argument)});
    }

    // The mapper's plans for List<Record>, as the intrinsics run them.
    [[nodiscard]] RuntimeValues::RuntimeType records() const {
        const auto record = program->values().requireAggregate({"records", 1, "records", "Record"}).type;
        return RuntimeValues::RuntimeTypes::builtin("std.core.List", {record}, core::CoreValueCategory::VALUE,
                                                    core::CoreNullability::NON_NULL);
    }
    [[nodiscard]] MapperEngine& mapper() const {
        return dynamic_cast<const ProgramAnnotationRuntime&>(*program->annotations()).mapper();
    }
};

// The input array as two arrays of its first and second half of records:
// one document may hold at most 8 MiB, so the 10 MB of records are read as
// two documents (Python reads the whole file as one).
std::vector<Value> input() {
    const char* path = std::getenv("VESK_FORMATS_INPUT");
    if (path == nullptr) {
        std::cerr << "VESK_FORMATS_INPUT names no input (compare_python.sh makes one)\n";
        std::abort();
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    // Records hold no nested objects, so "},{" is always a record boundary.
    const std::size_t boundary = text.find("},{", text.size() / 2);
    if (boundary == std::string::npos) {
        std::cerr << "the input is no array of records\n";
        std::abort();
    }
    return {RuntimeValues::string(base::utf8ToUtf16(text.substr(0, boundary + 1) + "]")),
            RuntimeValues::string(base::utf8ToUtf16("[" + text.substr(boundary + 2)))};
}

void decode(benchmark::State& bench) {
    const Run run;
    const std::vector<Value> texts = input();
    for (auto _ : bench) {
        for (const Value& text : texts) {
            benchmark::DoNotOptimize(run.call("decode", text));
        }
    }
}

void encode(benchmark::State& bench) {
    const Run run;
    std::vector<Value> records;
    for (const Value& text : input()) {
        records.push_back(run.call("decode", text));
    }
    for (auto _ : bench) {
        for (const Value& half : records) {
            benchmark::DoNotOptimize(run.call("encode", half));
        }
    }
}

// The same through the plans alone: no Vesk call, so no argument and result
// copies of the record lists at function boundaries.
void decodePlan(benchmark::State& bench) {
    const Run run;
    const std::vector<Value> texts = input();
    const auto plan = run.mapper().reader(JacksonDataRuntime::json(), run.records());
    for (auto _ : bench) {
        for (const Value& text : texts) {
            benchmark::DoNotOptimize(plan->read(text.as<RuntimeValues::StringValue>().text(), run.program->values(), *run.state));
        }
    }
}

void encodePlan(benchmark::State& bench) {
    const Run run;
    std::vector<Value> records;
    const auto reader = run.mapper().reader(JacksonDataRuntime::json(), run.records());
    for (const Value& text : input()) {
        records.push_back(reader->read(text.as<RuntimeValues::StringValue>().text(), run.program->values(), *run.state));
    }
    const auto plan = run.mapper().writer(JacksonDataRuntime::json(), run.records());
    for (auto _ : bench) {
        for (const Value& half : records) {
            benchmark::DoNotOptimize(plan->write(half));
        }
    }
}

// The relay's frames carry their data as an array of small integers: the
// mapper's plan writing a List<Integer> of 100,000 of them.
void encodeIntegersPlan(benchmark::State& bench) {
    const Run run;
    const auto type = RuntimeValues::RuntimeTypes::builtin(
        "std.core.List", {RuntimeValues::RuntimeTypes::integerType().shared()}, core::CoreValueCategory::VALUE,
        core::CoreNullability::NON_NULL);
    std::vector<Value> numbers;
    numbers.reserve(100'000);
    for (std::int32_t i = 0; i < 100'000; ++i) {
        numbers.push_back(Value::ofInteger(i % 256));
    }
    const Value list = RuntimeValues::ListValue::make(type, std::move(numbers));
    const auto plan = run.mapper().writer(JacksonDataRuntime::json(), type);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(plan->write(list));
    }
}

BENCHMARK(decode)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Unit(benchmark::kMillisecond);
BENCHMARK(decodePlan)->Unit(benchmark::kMillisecond);
BENCHMARK(encodePlan)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeIntegersPlan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk::truffle::testing
