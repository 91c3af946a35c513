// Guest value hot paths against their standard-library baselines. Each pair
// runs in the same process so the ratio is measured in one run:
//   build-values/bench/truffle/truffle_values_benchmark --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"

namespace {

using namespace vesk::truffle::RuntimeValues;

constexpr std::int64_t elementCount = 100000;

RuntimeType builtinType(const char* id) {
    return RuntimeTypes::builtin(id, {}, vesk::core::CoreValueCategory::VALUE, vesk::core::CoreNullability::NON_NULL);
}

std::u16string keyText(std::int64_t index) {
    const std::string ascii = "key-" + std::to_string(index);
    return {ascii.begin(), ascii.end()};
}

// ---- map put and get of 100,000 string keys

void BM_StdMapPutGet(benchmark::State& state) {
    std::vector<std::u16string> keys;
    for (std::int64_t i = 0; i < elementCount; ++i) {
        keys.push_back(keyText(i));
    }
    for (auto _ : state) {
        std::unordered_map<std::u16string, std::int64_t> map;
        for (std::int64_t i = 0; i < elementCount; ++i) {
            map[keys[static_cast<std::size_t>(i)]] = i;
        }
        std::int64_t sum = 0;
        for (const auto& key : keys) {
            sum += map.find(key)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StdMapPutGet)->Unit(benchmark::kMillisecond);

void BM_GuestMapPutGet(benchmark::State& state) {
    const RuntimeType mapType = builtinType("std.core.Map");
    std::vector<Value> keys;
    for (std::int64_t i = 0; i < elementCount; ++i) {
        keys.push_back(string(keyText(i)));
    }
    for (auto _ : state) {
        auto map = MapValue::make(mapType);
        for (std::int64_t i = 0; i < elementCount; ++i) {
            mapPut(*map, keys[static_cast<std::size_t>(i)], Value::ofLong(i));
        }
        std::int64_t sum = 0;
        for (const Value& key : keys) {
            sum += mapGetOrNull(*map, key).asLong();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GuestMapPutGet)->Unit(benchmark::kMillisecond);

// ---- deep copy of a list of 100,000 integers

std::vector<std::int64_t> stdIntegers() {
    std::vector<std::int64_t> values;
    for (std::int64_t i = 0; i < elementCount; ++i) {
        values.push_back(i);
    }
    return values;
}

Value guestIntegers() {
    std::vector<Value> values;
    for (std::int64_t i = 0; i < elementCount; ++i) {
        values.push_back(Value::ofLong(i));
    }
    return ListValue::make(builtinType("std.core.List"), std::move(values));
}

void BM_StdVectorCopy(benchmark::State& state) {
    const std::vector<std::int64_t> source = stdIntegers();
    for (auto _ : state) {
        std::vector<std::int64_t> copied = source;
        benchmark::DoNotOptimize(copied.data());
    }
}
BENCHMARK(BM_StdVectorCopy)->Unit(benchmark::kMicrosecond);

void BM_GuestListCopy(benchmark::State& state) {
    const Value source = guestIntegers();
    for (auto _ : state) {
        Value copied = copy(source);
        benchmark::DoNotOptimize(copied);
    }
}
BENCHMARK(BM_GuestListCopy)->Unit(benchmark::kMicrosecond);

// ---- equality of two such lists

void BM_StdVectorEquality(benchmark::State& state) {
    const std::vector<std::int64_t> left = stdIntegers();
    const std::vector<std::int64_t> right = stdIntegers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(left == right);
    }
}
BENCHMARK(BM_StdVectorEquality)->Unit(benchmark::kMicrosecond);

void BM_GuestListEquality(benchmark::State& state) {
    const Value left = guestIntegers();
    const Value right = guestIntegers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(equal(left, right));
    }
}
BENCHMARK(BM_GuestListEquality)->Unit(benchmark::kMicrosecond);

// ---- reference counts: a copy and its drop, for a kind that cannot be part of
// a cycle and for one that can (a list, buffered as a cycle candidate after its
// first drop), and lists that live briefly inside another (each drop from two
// holders to one makes it a candidate, each death takes it out again)

void BM_CopyDropString(benchmark::State& state) {
    const Value held = string(u"text");
    for (auto _ : state) {
        Value copy = held;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyDropString);

void BM_CopyDropList(benchmark::State& state) {
    const Value held = ListValue::make(builtinType("std.core.List"));
    for (auto _ : state) {
        Value copy = held;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyDropList);

void briefNestedLists(benchmark::State& state, RuntimeType outerType, RuntimeType innerType) {
    for (auto _ : state) {
        auto outer = ListValue::make(outerType);
        for (std::int64_t i = 0; i < elementCount; ++i) {
            const Value inner = ListValue::make(innerType, ValueArray{Value::ofLong(i)});
            outer->list().add(inner);
        }
        benchmark::DoNotOptimize(outer->list().size());
    }
}

void BM_BriefNestedLists(benchmark::State& state) {
    const RuntimeType listType = builtinType("std.core.List");
    briefNestedLists(state, listType, listType);
}
BENCHMARK(BM_BriefNestedLists)->Unit(benchmark::kMicrosecond);

// The same with the lists' types given, List<List<Long>> of List<Long>: no
// value can hold a reference, so none becomes a candidate.
void BM_BriefNestedTypedLists(benchmark::State& state) {
    const auto listOf = [](const vesk::core::CoreTypePtr& element) {
        return RuntimeTypes::builtin("std.core.List", {element}, vesk::core::CoreValueCategory::VALUE,
                                     vesk::core::CoreNullability::NON_NULL);
    };
    const RuntimeType innerType = listOf(RuntimeTypes::longType().shared());
    briefNestedLists(state, listOf(innerType.shared()), innerType);
}
BENCHMARK(BM_BriefNestedTypedLists)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- element reads through the state view (no transaction open)

void BM_StdVectorIndexedSum(benchmark::State& state) {
    const std::vector<std::int64_t> values = stdIntegers();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            sum += values[i];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StdVectorIndexedSum)->Unit(benchmark::kMicrosecond);

void BM_GuestListIndexedSum(benchmark::State& state) {
    const Value source = guestIntegers();
    const auto& list = source.as<ListValue>().list();
    for (auto _ : state) {
        std::int64_t sum = 0;
        const std::size_t size = list.size();
        for (std::size_t i = 0; i < size; ++i) {
            sum += list.get(i).asLong();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GuestListIndexedSum)->Unit(benchmark::kMicrosecond);

// ---- churn: a map of fixed size that drops its eldest key and adds a new one
// (a cache). The size sits just below an index growth step, where a table
// that rebuilds too eagerly would rebuild on nearly every insertion.

constexpr std::int64_t churnSize = 98302;

void BM_StdMapChurn(benchmark::State& state) {
    std::unordered_map<std::int64_t, std::int64_t> map;
    for (std::int64_t i = 0; i < churnSize; ++i) {
        map[i] = i;
    }
    std::int64_t eldest = 0;
    std::int64_t next = churnSize;
    for (auto _ : state) {
        map.erase(eldest++);
        map[next] = next;
        ++next;
    }
    benchmark::DoNotOptimize(map.size());
}
BENCHMARK(BM_StdMapChurn);

void BM_GuestMapChurn(benchmark::State& state) {
    const RuntimeType mapType = builtinType("std.core.Map");
    auto map = MapValue::make(mapType);
    for (std::int64_t i = 0; i < churnSize; ++i) {
        mapPut(*map, Value::ofLong(i), Value::ofLong(i));
    }
    std::int64_t next = churnSize;
    for (auto _ : state) {
        const auto& table = map->map().table();
        const Value eldest = table.at(table.nextLive(0)).key;
        map->map().remove(eldest);
        mapPut(*map, Value::ofLong(next), Value::ofLong(next));
        ++next;
    }
    benchmark::DoNotOptimize(map->map().size());
}
BENCHMARK(BM_GuestMapChurn);
