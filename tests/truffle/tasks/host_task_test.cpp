/*
 * Steps host tasks, their futures and their threads through success, failure, cancellation and
 * interruption. For the task tests a fixture runs the task on its own thread and coordinates with
 * the test through atomics polled every millisecond: one gate holds the run step before the work,
 * and another flag holds interrupted work back from returning. A cancel can so be placed before
 * the start, at the gate or during the work, after which outcome, phase and termination are
 * compared. Futures are also settled directly, in sequence and by racing threads, and the thread
 * tests poll idle() to learn that an action has ended.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "execution/thread_interrupt.hpp"
#include "truffle/tasks/host_future.hpp"
#include "truffle/tasks/host_task.hpp"
#include "truffle/tasks/task_threads.hpp"

namespace vesk::truffle::tasks {
namespace {

using RuntimeValues::Value;
using namespace std::chrono_literals;

// Runs continuations on the calling thread.
class InlineExecutor final : public ContinuationExecutor {
public:
    void execute(std::function<void()> action) override { action(); }
};

// What a task's work does when it runs.
enum class Work : std::uint8_t { Returns5, Fails, WaitsForInterrupt };

// A task whose run step the test starts itself, on a thread of its own.
class ManualTask {
public:
    // The starter passed last is empty, so creating the task starts nothing and run() is left to
    // start(). The work and the gate wrapper both capture this, which ties them to the address of
    // the fixture.
    explicit ManualTask(Work work)
        : task_(HostTask::create(
              [this, work] { return perform(work); },
              [this](const std::function<void()>& body) {
                  // The run's lock, as it were: held by the test until it opens the gate.
                  atGate_.store(true);
                  // A cancel that lands during this loop doesn't stop the body from being called
                  // afterwards. The cancel case at the gate expects a run count of 0, so the task
                  // itself has to skip the work inside the body.
                  while (!gateOpen_.load()) {
                      std::this_thread::sleep_for(1ms);
                  }
                  body();
              },
              std::make_shared<InlineExecutor>(), [](const std::shared_ptr<HostTask>&) {})) {}
    // A copy would share a task whose callables still point at the first fixture's flags.
    ManualTask(const ManualTask&) = delete;
    ManualTask& operator=(const ManualTask&) = delete;
    // Destroying a joinable std::thread ends the process, hence the join. It neither opens the
    // gate nor releases the work, so a test that holds either must let go before the fixture
    // leaves scope.
    ~ManualTask() {
        if (runner_.joinable()) {
            runner_.join();
        }
    }

    // Starts the run step; it passes the gate at once unless `holdAtGate`.
    void start(bool holdAtGate = false) {
        // Set before the thread exists, because gateOpen_ begins as true and a held run step could
        // otherwise slip through.
        gateOpen_.store(!holdAtGate);
        runner_ = std::thread([this] { task_->run(); });
        // Returns only once the runner stands at the gate, so a cancel that follows falls between
        // the beginning of run() and the work. It needs a task whose run step gets that far, which
        // is why the case cancelled before start doesn't ask for the hold.
        while (holdAtGate && !atGate_.load()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    void openGate() { gateOpen_.store(true); }
    // Ends when perform() has begun. For work that is never run it would not end.
    void waitUntilRunning() const {
        while (!running_.load()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // Leaves runner_ no longer joinable, so the destructor skips its own join.
    void join() { runner_.join(); }

    [[nodiscard]] HostTask& task() const { return *task_; }
    [[nodiscard]] int runs() const { return runs_.load(); }
    [[nodiscard]] bool sawInterrupt() const { return sawInterrupt_.load(); }
    // Lets the interrupted work return.
    void release() { released_.store(true); }

private:
    Value perform(Work work) {
        // Counted before the switch, so work that throws still counts as one run.
        runs_.fetch_add(1);
        running_.store(true);
        switch (work) {
            case Work::Returns5: return Value::ofInteger(5);
            case Work::Fails: throw base::StateError(std::string("x"));
            case Work::WaitsForInterrupt: {
                // Fetched inside the work, on the runner thread, so this is the interrupt that a
                // cancel of the running task has to reach.
                const auto interrupt = execution::ThreadInterrupt::current();
                try {
                    // Ten seconds is far longer than the test needs; the cancel is expected to cut
                    // it short.
                    interrupt->sleepFor(10s);
                } catch (const execution::InterruptedError&) {
                    sawInterrupt_.store(true);
                }
                // Keeps the work from returning after the interrupt, which holds open the state in
                // which the task is cancelled but not yet terminated.
                while (!released_.load()) {
                    std::this_thread::sleep_for(1ms);
                }
                return Value::ofInteger(1);
            }
        }
        return {};
    }

    std::atomic<int> runs_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> sawInterrupt_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> atGate_{false};
    std::atomic<bool> gateOpen_{true};
    // Declared after the flags, as its callables use them through this. Members are destroyed in
    // reverse order, so the thread and the task go before the flags do.
    std::shared_ptr<HostTask> task_;
    std::thread runner_;
};

// Turns the way a future ended into a comparable string: the class name for a cancellation, the
// message for another failure. The cancellation handler comes first so that its class name is what
// the tables compare.
std::string failureMessage(const HostFuture& future) {
    try {
        static_cast<void>(future.result());
    } catch (const CancellationError& cancelled) {
        return std::string(cancelled.hostClassName());
    } catch (const base::Failure& failure) {
        return base::messageOf(failure);
    }
    return "no failure";
}

// Each row fixes when the cancel comes and what must then hold. In the last row start(true)
// returns with the runner at the gate, cancel() finishes the task, the gate opens, and the work
// count is still 0.
TEST(HostTaskTest, OutcomesOfAwaitAndCancel) {
    struct Case {
        const char* name;
        Work work;
        enum class Cancel : std::uint8_t { Never, BeforeStart, AtGate } cancel;
        Outcome outcome;
        int runs;
        const char* failure;  // null when it succeeds
        // Compared only when failure is null; the zeros in the other rows are never read.
        std::int32_t value;
    };
    const Case cases[] = {
        {"returns a value, awaited twice", Work::Returns5, Case::Cancel::Never, Outcome::Succeeded, 1, nullptr, 5},
        {"awaiting a failed task", Work::Fails, Case::Cancel::Never, Outcome::Failed, 1, "x", 0},
        {"cancelled before start", Work::Returns5, Case::Cancel::BeforeStart, Outcome::Cancelled, 0,
         "vesk.truffle.CancellationError", 0},
        {"cancelled while waiting for the lock", Work::Returns5, Case::Cancel::AtGate, Outcome::Cancelled, 0,
         "vesk.truffle.CancellationError", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ManualTask task(test.work);
        const auto cancel = [&task] {
            EXPECT_TRUE(task.task().cancel());
            // The work will never run, so its termination is complete at once.
            EXPECT_TRUE(task.task().termination()->done());
            EXPECT_EQ(task.task().phase(), Phase::Finished);
        };
        // The run step is still started after this cancel, to show that run() on a finished task
        // leaves the work alone.
        if (test.cancel == Case::Cancel::BeforeStart) {
            cancel();
        }
        task.start(test.cancel == Case::Cancel::AtGate);
        if (test.cancel == Case::Cancel::AtGate) {
            cancel();
            // Must follow the cancel, or the work could win and the outcome would be Succeeded.
            // Without it the join below would wait forever.
            task.openGate();
        }
        task.join();
        const HostFuture& future = *task.task().future();
        EXPECT_EQ(future.outcome(), test.outcome);
        EXPECT_EQ(task.runs(), test.runs);
        EXPECT_TRUE(task.task().termination()->done());
        // The second round shows that reading a result doesn't use it up, whether it returns the
        // value or throws.
        for (int await = 0; await < 2; ++await) {
            if (test.failure == nullptr) {
                EXPECT_EQ(future.result().asInteger(), test.value);
            } else {
                EXPECT_EQ(failureMessage(future), test.failure);
            }
        }
        // Cancelling a done task changes nothing.
        EXPECT_FALSE(task.task().cancel());
        EXPECT_EQ(future.outcome(), test.outcome);
    }
}

TEST(HostTaskTest, CancelWhileRunningCountsAtOnceAndTerminatesWhenTheWorkReturns) {
    ManualTask task(Work::WaitsForInterrupt);
    task.start();
    // Without this wait the cancel could come before the work began. No interrupt would then be
    // seen, and the loop further down would not end.
    task.waitUntilRunning();
    EXPECT_TRUE(task.task().cancel());
    EXPECT_TRUE(task.task().done());
    EXPECT_EQ(task.task().future()->outcome(), Outcome::Cancelled);
    // Once the interrupt is seen, the work is held by its release flag, so the two checks after
    // this loop look at a steady state and don't race with the runner.
    while (!task.sawInterrupt()) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(task.task().termination()->done());
    EXPECT_EQ(task.task().phase(), Phase::Running);
    // Has to come before the join, as the work returns only after it.
    task.release();
    task.join();
    EXPECT_TRUE(task.task().termination()->done());
    // The work's own value came too late: the task stays cancelled.
    EXPECT_EQ(task.task().future()->outcome(), Outcome::Cancelled);
}

// The exception thrown by the starter does not leave create(). It becomes the failure of the
// future, and termination is done too, since no work will run.
TEST(HostTaskTest, AStarterThatFailsFailsTheTask) {
    const auto task = HostTask::create([] { return Value::ofInteger(1); },
                                       [](const std::function<void()>& body) { body(); },
                                       std::make_shared<InlineExecutor>(), [](const std::shared_ptr<HostTask>&) {
                                           throw RejectedExecutionError(std::string("Vesk execution is closed"));
                                       });
    EXPECT_EQ(task->future()->outcome(), Outcome::Failed);
    EXPECT_EQ(failureMessage(*task->future()), "Vesk execution is closed");
    EXPECT_TRUE(task->termination()->done());
}

// Cancelling goes through to the very future that was handed in, which is why the check reads the
// local pointer and not the task. Termination is a null pointer here, so callers must test it
// before use.
TEST(HostTaskTest, ATaskOverAFutureHasNoTerminationAndCancelsTheFuture) {
    const auto future = std::make_shared<HostFuture>();
    const auto task = HostTask::fromCompletion(future, std::make_shared<InlineExecutor>());
    EXPECT_EQ(task->termination(), nullptr);
    EXPECT_TRUE(task->cancel());
    EXPECT_EQ(future->outcome(), Outcome::Cancelled);
}

// Each settling call answers whether it was the one that settled the future. With 5 set first, a
// later 6 is answered with false and the result remains 5.
TEST(HostFutureTest, OnlyTheFirstSettlementCounts) {
    using Settle = std::function<bool(HostFuture&)>;
    const Settle succeed = [](HostFuture& future) { return future.succeed(Value::ofInteger(6)); };
    const Settle fail = [](HostFuture& future) {
        return future.fail(std::make_exception_ptr(base::StateError(std::string("late"))));
    };
    const Settle cancel = [](HostFuture& future) { return future.cancel(); };
    struct Case {
        const char* name;
        Settle second;
    };
    const Case cases[] = {{"succeed twice", succeed}, {"fail after succeed", fail}, {"cancel after succeed", cancel}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HostFuture future;
        int callbacks = 0;
        // Added before the first settlement, so the count of 1 further down covers both the call
        // it gets and the refused second attempt, which must not call it again.
        future.whenDone([&] { ++callbacks; });
        EXPECT_TRUE(future.succeed(Value::ofInteger(5)));
        EXPECT_FALSE(test.second(future));
        EXPECT_EQ(future.outcome(), Outcome::Succeeded);
        EXPECT_EQ(future.result().asInteger(), 5);
        EXPECT_EQ(callbacks, 1);
        // A callback added later runs at once.
        future.whenDone([&] { ++callbacks; });
        EXPECT_EQ(callbacks, 2);
    }
}

// Indexes 0, 3 and 6 try to succeed, 1, 4 and 7 to fail, 2 and 5 to cancel. Which one wins is left
// open; only the number of winners and callbacks is checked.
TEST(HostFutureTest, ConcurrentSettlementsAreReportedOnce) {
    constexpr int threads = 8;
    for (int round = 0; round < 50; ++round) {
        HostFuture future;
        std::atomic<int> callbacks{0};
        std::atomic<int> settled{0};
        future.whenDone([&] { callbacks.fetch_add(1); });
        // Made anew in each round because a latch can't be reset. It lets the threads go together,
        // which makes the settlements likely to overlap.
        std::latch go(threads);
        std::vector<std::thread> racing;
        for (int index = 0; index < threads; ++index) {
            racing.emplace_back([&, index] {
                go.arrive_and_wait();
                const bool won = index % 3 == 0   ? future.succeed(Value::ofInteger(index))
                                 : index % 3 == 1 ? future.fail(std::make_exception_ptr(base::StateError("f")))
                                                  : future.cancel();
                if (won) {
                    settled.fetch_add(1);
                }
            });
        }
        // The joins come before the counters are read and before the locals that the threads refer
        // to go out of scope.
        for (auto& thread : racing) {
            thread.join();
        }
        EXPECT_EQ(settled.load(), 1);
        EXPECT_EQ(callbacks.load(), 1);
        EXPECT_TRUE(future.done());
    }
}

TEST(HostFutureTest, AWaitEndsWithTheSettlementOrAnInterrupt) {
    HostFuture future;
    std::thread settler([&] {
        // Gives the main thread time to be waiting already when the settlement comes.
        std::this_thread::sleep_for(20ms);
        future.succeed(Value::ofInteger(1));
    });
    future.wait();
    settler.join();
    EXPECT_TRUE(future.done());

    const HostFuture pending;
    const auto interrupt = execution::ThreadInterrupt::current();
    // Set before the wait begins: a pending interrupt must end the wait just as one that arrives
    // during it.
    interrupt->interrupt();
    EXPECT_THROW(pending.wait(), execution::InterruptedError);
    // Also keeps the test thread from carrying the interrupt into whatever it runs next.
    EXPECT_TRUE(interrupt->clear());
}

TEST(TaskThreadsTest, ThreadsAreNamedAndCountedAndRefusedOnceClosed) {
    const auto threads = TaskThreads::create();
    std::atomic<bool> release{false};
    std::string name;
    std::atomic<bool> named{false};
    threads->start([&] {
        std::array<char, 16> buffer{};
        pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
        // A plain string is enough, as it is written before the atomic flag is stored and read
        // only after that flag is seen.
        name = buffer.data();
        named.store(true);
        // Keeps the thread busy, so that idle() is surely false and close() is called while an
        // action is still running.
        while (!release.load()) {
            std::this_thread::sleep_for(1ms);
        }
    });
    while (!named.load()) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(name, "vesk-task");
    EXPECT_FALSE(threads->idle());
    // Returns with the action still going, since release is set only later. Closing refuses new
    // starts but doesn't wait for the running ones.
    threads->close();
    try {
        threads->start([] {});
        ADD_FAILURE() << "a closed run started a thread";
    } catch (const RejectedExecutionError& refused) {
        EXPECT_EQ(base::messageOf(refused), "Vesk execution is closed");
    }
    release.store(true);
    // The action uses locals of this test by reference, so the test must not return before it has
    // ended.
    while (!threads->idle()) {
        std::this_thread::sleep_for(1ms);
    }
}

TEST(TaskThreadsTest, AReusedThreadStartsItsNextActionWithTheInterruptClear) {
    const auto threads = TaskThreads::create();
    // Waits for the count to drop, so the locals an action writes can be read once this returns.
    const auto runOne = [&](const std::function<void()>& action) {
        threads->start(action);
        while (!threads->idle()) {
            std::this_thread::sleep_for(1ms);
        }
    };
    // The idle thread registers for its next action just after the count
    // drops, so a start may still get a new thread: try until one is reused.
    bool reused = false;
    for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
        std::thread::id first;
        runOne([&] {
            first = std::this_thread::get_id();
            execution::ThreadInterrupt::current()->interrupt();
        });
        // Gives the first thread time to register as free, which makes its reuse likely.
        std::this_thread::sleep_for(5ms);
        std::thread::id second;
        // Starts as true, so an action that never wrote it would fail the check.
        bool interrupted = true;
        runOne([&] {
            second = std::this_thread::get_id();
            interrupted = execution::ThreadInterrupt::current()->isInterrupted();
        });
        // Differing ids mean that a new thread was used, which says nothing about clearing; that
        // attempt is dropped and another made.
        if (first == second) {
            reused = true;
            EXPECT_FALSE(interrupted);
        }
    }
    EXPECT_TRUE(reused);
    threads->close();
}

}  // namespace
}  // namespace vesk::truffle::tasks
