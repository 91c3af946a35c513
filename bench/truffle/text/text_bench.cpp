// The text operations over a 1 MB text, called as the call nodes call them:
// split at a separator, join the pieces with a string builder, and slices by
// code point across the text. compare_lua.sh runs the same work in Lua 5.4.
#include <benchmark/benchmark.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"

namespace {

using vesk::abi::IntrinsicId;
using vesk::truffle::IntrinsicCall;
using vesk::truffle::IntrinsicRegistry;
using vesk::truffle::RuntimeValues::Value;
namespace RV = vesk::truffle::RuntimeValues;

constexpr int repeats = 42'000;  // 25 UTF-16 units each: 1.05 million units
constexpr int slices = 200;
constexpr int sliceLength = 100;
constexpr int sliceStride = 5'000;

const IntrinsicRegistry& registry() {
    static const IntrinsicRegistry operations = vesk::truffle::standardIntrinsics();
    return operations;
}

// The operation of an id, found once as a call node binds it.
vesk::truffle::IntrinsicOperation::Function operation(IntrinsicId id) { return registry().find(id)->function(); }

// Arguments are read in place, as call nodes read locals and literals.
Value call(vesk::truffle::IntrinsicOperation::Function function, const Value& receiver,
           std::span<const Value> arguments, const vesk::core::CoreType* type = nullptr) {
    return function(IntrinsicCall{receiver, arguments, type, nullptr, nullptr, nullptr, nullptr});
}

const Value& text() {
    static const Value made = [] {
        std::u16string units;
        for (int i = 0; i < repeats; ++i) {
            units += u"alpha,b\u00E9ta,gamma\U0001F600,delta,";
        }
        return RV::string(std::move(units));
    }();
    return made;
}

const Value comma = RV::string(u",");
const Value semicolon = RV::string(u";");

void textSplit(benchmark::State& state) {
    const auto split = operation(IntrinsicId::STRING_SPLIT);
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(split, text(), {&comma, 1}));
    }
}
BENCHMARK(textSplit)->Unit(benchmark::kMillisecond);

void textJoin(benchmark::State& state) {
    const Value pieces = call(operation(IntrinsicId::STRING_SPLIT), text(), {&comma, 1});
    const auto construct = operation(IntrinsicId::STRING_BUILDER_CONSTRUCT);
    const auto append = operation(IntrinsicId::BUILDER_APPEND);
    const auto toString = operation(IntrinsicId::BUILDER_TO_STRING);
    const RV::RuntimeType builderType =
        RV::RuntimeTypes::builtin("std.core.StringBuilder", {}, vesk::core::CoreValueCategory::VALUE,
                                  vesk::core::CoreNullability::NON_NULL);
    const auto& elements = pieces.as<RV::ArrayValue>().list().elements();
    for (auto _ : state) {
        const Value builder = call(construct, Value(), {}, &builderType.type());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i > 0) {
                static_cast<void>(call(append, builder, {&semicolon, 1}));
            }
            static_cast<void>(call(append, builder, {&elements[i], 1}));
        }
        benchmark::DoNotOptimize(call(toString, builder, {}));
    }
}
BENCHMARK(textJoin)->Unit(benchmark::kMillisecond);

void textSlice(benchmark::State& state) {
    const auto slice = operation(IntrinsicId::STRING_SLICE_CODE_POINTS);
    for (auto _ : state) {
        for (int i = 0; i < slices; ++i) {
            const int start = i * sliceStride;
            const std::array bounds{Value::ofInteger(start), Value::ofInteger(start + sliceLength)};
            benchmark::DoNotOptimize(call(slice, text(), bounds));
        }
    }
}
BENCHMARK(textSlice)->Unit(benchmark::kMillisecond);

}  // namespace
