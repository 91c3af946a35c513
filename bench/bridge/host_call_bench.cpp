// A host call round trip with no work in it: guest thread to host member and
// back. With the binding runtime each call starts a "vesk-java-binding"
// thread while the caller waits with the run's lock lent out; inside a
// borrowed execution it stays on the calling thread.
#include <benchmark/benchmark.h>

#include "bridge/host_call_intrinsics.hpp"
#include "jvm/boxes.hpp"
#include "run_fixture.hpp"

namespace {

using vesk::bridge::testhost::TestRun;

void bindingThreadRoundTrip(benchmark::State& bench) {
    TestRun run;
    const std::string id = vesk::bridge::testhost::callId("twice", "(I)I");
    const std::vector<vesk::jvm::Ref> arguments{vesk::jvm::integerOf(21)};
    for (auto _ : bench) {
        benchmark::DoNotOptimize(vesk::bridge::invokeJar(run.runtime, true, *run.state, id, arguments));
    }
}
BENCHMARK(bindingThreadRoundTrip)->UseRealTime();

void borrowedRoundTrip(benchmark::State& bench) {
    TestRun run;
    const std::string id = vesk::bridge::testhost::callId("twice", "(I)I");
    const std::vector<vesk::jvm::Ref> arguments{vesk::jvm::integerOf(21)};
    auto& callbacks = run.state->callbacks();
    callbacks.hostCall([&] {
        callbacks.invoke([&] {
            for (auto _ : bench) {
                benchmark::DoNotOptimize(vesk::bridge::invokeJar(run.runtime, true, *run.state, id, arguments));
            }
        });
    });
}
BENCHMARK(borrowedRoundTrip);

}  // namespace
