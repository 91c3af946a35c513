// The run lock's costs: a callback from another thread taking the free lock
// (uncontended invoke), a nested invoke on the lock holder, and a host call
// lending the lock out and taking it back.
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "execution/guest_callback_scheduler.hpp"

namespace {

using vesk::execution::GuestCallbackScheduler;

// An owner thread that creates the run and then waits inside a host call, so
// the lock is free for the benchmark thread.
class IdleRun {
public:
    IdleRun() {
        std::promise<GuestCallbackScheduler*> ready;
        auto created = ready.get_future();
        owner_ = std::thread([this, &ready] {
            GuestCallbackScheduler scheduler;
            scheduler.hostCall([&] {
                ready.set_value(&scheduler);
                finished_.get_future().wait();
            });
            scheduler.close();
        });
        scheduler_ = created.get();
    }
    IdleRun(const IdleRun&) = delete;
    IdleRun& operator=(const IdleRun&) = delete;
    ~IdleRun() {
        finished_.set_value();
        owner_.join();
    }
    GuestCallbackScheduler& scheduler() { return *scheduler_; }

private:
    std::promise<void> finished_;
    std::thread owner_;
    GuestCallbackScheduler* scheduler_ = nullptr;
};

void BM_InvokeUncontended(benchmark::State& state) {
    IdleRun run;
    int counter = 0;
    for (auto _ : state) {
        run.scheduler().invoke([&] { ++counter; });
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_InvokeUncontended);

void BM_InvokeNestedOnHolder(benchmark::State& state) {
    GuestCallbackScheduler scheduler;
    int counter = 0;
    for (auto _ : state) {
        scheduler.invoke([&] { ++counter; });
    }
    benchmark::DoNotOptimize(counter);
    scheduler.close();
}
BENCHMARK(BM_InvokeNestedOnHolder);

void BM_HostCallReleaseAndRetake(benchmark::State& state) {
    GuestCallbackScheduler scheduler;
    const auto nested = state.range(0) - 1;
    const auto run = [&] {
        int counter = 0;
        for (auto _ : state) {
            scheduler.hostCall([&] { ++counter; });
        }
        benchmark::DoNotOptimize(counter);
    };
    // Hold the lock `range` times in all, as nested guest entries do.
    if (nested == 0) {
        run();
    } else {
        scheduler.invoke([&] {
            if (nested == 2) {
                scheduler.invoke(run);
            } else {
                run();
            }
        });
    }
    scheduler.close();
}
BENCHMARK(BM_HostCallReleaseAndRetake)->Arg(1)->Arg(3);

}  // namespace
