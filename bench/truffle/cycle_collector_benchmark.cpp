// The cycle collector over guest objects, one benchmark at a time (peak
// resident memory is the process's, so run each on its own):
//   build/bench/truffle/truffle_cycle_collector_bench --benchmark_filter=DroppedCycles
//   build/bench/truffle/truffle_cycle_collector_bench --benchmark_filter=FullCollection$
//   build/bench/truffle/truffle_cycle_collector_bench --benchmark_filter=FullCollectionWide
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>

#include "truffle/nodes/tree_kit.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/cycle_collector.hpp"
#include "truffle/values/runtime_type.hpp"

namespace {

using namespace vesk;
using namespace vesk::truffle;
using RuntimeValues::CycleCollector;
using RuntimeValues::ObjectValue;
using RuntimeValues::Ref;
using RuntimeValues::Value;

constexpr std::int64_t objectCount = 1'000'000;

// Node(next: dynamic), an identity type.
class Nodes {
public:
    Nodes()
        : info_(RuntimeValues::AggregateInfo::make(RuntimeValues::AggregateInfo::Parts{
              .definition = testing::definitionId(61),
              .name = "Node",
              .fieldCount = 1,
              .fields = {RuntimeValues::FieldPlan(RuntimeValues::FieldPlan::Parts{
                  .owner = core::DefinitionOccurrenceId(testing::definitionId(61), 0),
                  .name = "next",
                  .index = 0,
                  .publicField = true,
                  .interceptors = {},
                  .type = core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC),
                  .initializer = nullptr})},
              .dispatch = {},
              .ancestors = {testing::definitionId(61)},
              .annotations = nullptr})),
          type_(RuntimeValues::RuntimeTypes::builtin("bench.Node", {}, core::CoreValueCategory::IDENTITY,
                                                     core::CoreNullability::NON_NULL)
                    .shared()),
          next_(testing::definitionId(61), "next") {}

    [[nodiscard]] Ref<ObjectValue> make() const { return ObjectValue::make(info_, type_); }
    void link(ObjectValue& from, const Value& to) const { from.writeRawField(next_, to, info_, 0); }
    [[nodiscard]] Value next(const ObjectValue& from) const { return from.rawField(next_, info_); }

private:
    RuntimeValues::AggregateInfoPtr info_;
    core::CoreTypePtr type_;
    RuntimeValues::FieldKey next_;
};

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Builds and drops a million two-object cycles; the collections that
// allocation makes due keep the heap flat.
void BM_DroppedCycles(benchmark::State& state) {
    const Nodes nodes;
    std::size_t reclaimed = 0;
    for (auto _ : state) {
        for (std::int64_t index = 0; index < objectCount; ++index) {
            const Ref<ObjectValue> first = nodes.make();
            const Ref<ObjectValue> second = nodes.make();
            nodes.link(*first, second);
            nodes.link(*second, first);
        }
        reclaimed += CycleCollector::process().collect().reclaimed;
    }
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    state.counters["left_for_last_collection"] = static_cast<double>(reclaimed);
}
BENCHMARK(BM_DroppedCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

// One collection whose candidates are all of a million live objects: a chain
// held by one local, every link buffered.
void BM_FullCollection(benchmark::State& state) {
    const Nodes nodes;
    const Ref<ObjectValue> head = nodes.make();
    {
        Ref<ObjectValue> last = head;
        for (std::int64_t index = 1; index < objectCount; ++index) {
            Ref<ObjectValue> next = nodes.make();
            nodes.link(*last, next);
            last = std::move(next);
        }
    }
    CycleCollector& collector = CycleCollector::process();
    for (auto _ : state) {
        state.PauseTiming();
        static_cast<void>(collector.collect());
        // Reading each link copies and drops it: every object is a candidate again.
        for (Value at = head; !at.isEmpty(); at = nodes.next(at.as<ObjectValue>())) {
        }
        state.ResumeTiming();
        const CycleCollector::Statistics collected = collector.collect();
        state.counters["candidates"] = static_cast<double>(collected.candidates);
        state.counters["traced"] = static_cast<double>(collected.traced);
        state.counters["reclaimed"] = static_cast<double>(collected.reclaimed);
    }
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_FullCollection)->Unit(benchmark::kMillisecond);

// The same over a million live objects that one guest list holds, each
// pointing back at the list, every object buffered.
void BM_FullCollectionWide(benchmark::State& state) {
    const Nodes nodes;
    const Ref<RuntimeValues::ListValue> all = RuntimeValues::ListValue::make(RuntimeValues::RuntimeTypes::builtin(
        "std.core.List", {}, core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL));
    for (std::int64_t index = 0; index < objectCount; ++index) {
        const Ref<ObjectValue> made = nodes.make();
        nodes.link(*made, Value(all));
        all->list().add(made);
    }
    CycleCollector& collector = CycleCollector::process();
    for (auto _ : state) {
        state.PauseTiming();
        static_cast<void>(collector.collect());
        for (std::size_t index = 0; index < all->list().size(); ++index) {
            const Value copy = all->list().get(index);  // dropped: a candidate again
        }
        state.ResumeTiming();
        const CycleCollector::Statistics collected = collector.collect();
        state.counters["candidates"] = static_cast<double>(collected.candidates);
        state.counters["traced"] = static_cast<double>(collected.traced);
        state.counters["reclaimed"] = static_cast<double>(collected.reclaimed);
    }
}
BENCHMARK(BM_FullCollectionWide)->Unit(benchmark::kMillisecond);

}  // namespace
