#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "execution/fair_reentrant_lock.hpp"
#include "execution/guest_callback_scheduler.hpp"
#include "execution/state_migration.hpp"

namespace vesk::execution {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `condition` holds; a test that needs it to hold fails otherwise.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds bound = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(FairReentrantLock, WaitersAcquireInArrivalOrder) {
    FairReentrantLock lock;
    lock.lock();
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            lock.lock();
            {
                const std::lock_guard guard(orderMutex);
                order.push_back(i);
            }
            lock.unlock();
        });
        // Each thread is in the queue before the next one starts.
        ASSERT_TRUE(eventually([&] { return lock.queueLength() == static_cast<std::size_t>(i + 1); }));
    }
    lock.unlock();
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(FairReentrantLock, ArrivalDoesNotBargePastWaiters) {
    FairReentrantLock lock;
    lock.lock();
    std::atomic<bool> waiterHasIt{false};
    std::thread waiter([&] {
        lock.lock();
        waiterHasIt = true;
        std::this_thread::sleep_for(30ms);
        waiterHasIt = false;
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.queueLength() == 1; }));
    lock.unlock();
    lock.lock();  // queued behind the waiter, which got the lock at the release
    EXPECT_FALSE(waiterHasIt.load());
    lock.unlock();
    waiter.join();
}

TEST(FairReentrantLock, ReleaseAllAndRetakeRestoreTheHoldCount) {
    FairReentrantLock lock;
    lock.lock();
    lock.lock();
    lock.lock();
    EXPECT_EQ(lock.holdCount(), 3);
    EXPECT_EQ(lock.releaseAll(), 3);
    EXPECT_FALSE(lock.heldByCurrentThread());
    lock.lock(3);
    EXPECT_EQ(lock.holdCount(), 3);
    lock.unlock();
    lock.unlock();
    lock.unlock();
    EXPECT_EQ(lock.holdCount(), 0);
    EXPECT_THROW(lock.unlock(), base::StateError);
}

// Two threads lending out all their holds and taking them back, each arriving
// while the other hands the lock over: a hand-over that drops a waiter leaves
// it blocked for good. Each thread goes on until both have done their rounds,
// so they overlap however they are scheduled. The workers own what they use
// and are detached: a lost waiter fails the test at the deadline instead of
// hanging it.
TEST(FairReentrantLock, HandOverNeverLosesAWaiterUnderStress) {
    constexpr int rounds = 10000;
    struct Shared {
        FairReentrantLock lock;
        std::atomic<int> done[2] = {0, 0};
        std::atomic<int> finished{0};
    };
    const auto shared = std::make_shared<Shared>();
    for (int t = 0; t < 2; ++t) {
        std::thread([shared, t] {
            while (shared->done[0].load() < rounds || shared->done[1].load() < rounds) {
                shared->lock.lock();
                shared->lock.lock();
                const int holds = shared->lock.releaseAll();
                shared->lock.lock(holds);
                shared->lock.unlock();
                shared->lock.unlock();
                ++shared->done[t];
            }
            ++shared->finished;
        }).detach();
    }
    EXPECT_TRUE(eventually([&] { return shared->finished.load() == 2; }, 60s))
        << "rounds done: " << shared->done[0].load() << " and " << shared->done[1].load()
        << "; waiting: " << shared->lock.queueLength();
}

// Queued work that a test never expects to be refused.
void refuseNone(const std::exception_ptr&) { ADD_FAILURE() << "queued work was refused"; }

// Threads started for queued work, joined at the end of a test.
class Spawner {
public:
    ~Spawner() { join(); }
    FairReentrantLock::Spawn spawn() {
        return [this](FairReentrantLock::Work work) {
            const std::lock_guard guard(mutex_);
            threads_.emplace_back(std::move(work));
        };
    }
    std::size_t started() {
        const std::lock_guard guard(mutex_);
        return threads_.size();
    }
    void join() {
        for (std::size_t i = 0;; ++i) {
            std::thread next;
            {
                const std::lock_guard guard(mutex_);
                if (i >= threads_.size()) {
                    return;
                }
                next = std::move(threads_[i]);
            }
            if (next.joinable()) {
                next.join();
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Queued work keeps its place among waiting threads, holds the lock while it
// runs, and a line of it runs on the one thread started for its first piece.
TEST(FairReentrantLock, QueuedWorkRunsInLineOnOneThread) {
    FairReentrantLock lock;
    Spawner spawner;
    std::mutex orderMutex;
    std::vector<std::string> order;
    std::vector<std::thread::id> workThreads;
    const auto record = [&](std::string entry) {
        const std::lock_guard guard(orderMutex);
        order.push_back(std::move(entry));
    };
    lock.lock();
    std::thread first([&] {
        lock.lock();
        record("first thread");
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.queueLength() == 1; }));
    for (int i = 0; i < 3; ++i) {
        lock.enqueue(
            [&, i] {
                EXPECT_TRUE(lock.heldByCurrentThread());
                lock.lock();  // reentrant, as the work's own entry is
                record("work " + std::to_string(i));
                workThreads.push_back(std::this_thread::get_id());
                lock.unlock();
            },
            spawner.spawn(), refuseNone);
    }
    std::thread last([&] {
        lock.lock();
        record("last thread");
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.queueLength() == 5; }));
    lock.unlock();
    first.join();
    last.join();
    spawner.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first thread", "work 0", "work 1", "work 2", "last thread"}));
    EXPECT_EQ(spawner.started(), 1U);
    ASSERT_EQ(workThreads.size(), 3U);
    EXPECT_EQ(workThreads[1], workThreads[0]);
    EXPECT_EQ(workThreads[2], workThreads[0]);
    EXPECT_EQ(lock.queueLength(), 0U);
}

// Work that lends the lock out and blocks does not hold up the work behind it:
// that gets a thread of its own at the release.
TEST(FairReentrantLock, BlockedQueuedWorkLetsTheNextRunOnAThreadOfItsOwn) {
    FairReentrantLock lock;
    Spawner spawner;
    std::promise<void> released;
    std::atomic<bool> thirdRan{false};
    lock.lock();
    lock.enqueue(
        [&] {
            const int holds = lock.releaseAll();
            released.get_future().wait();  // set by the next work only
            lock.lock(holds);
        },
        spawner.spawn(), refuseNone);
    lock.enqueue([&] { released.set_value(); }, spawner.spawn(), refuseNone);
    lock.enqueue([&] { thirdRan = true; }, spawner.spawn(), refuseNone);
    lock.unlock();
    EXPECT_TRUE(eventually([&] { return thirdRan.load(); }));
    spawner.join();
    EXPECT_EQ(spawner.started(), 2U);
    lock.lock();  // free again
    lock.unlock();
}

// Work queued while the lock is free and nobody waits runs at once.
TEST(FairReentrantLock, WorkQueuedOnAFreeLockStartsAtOnce) {
    FairReentrantLock lock;
    Spawner spawner;
    std::atomic<bool> ran{false};
    lock.enqueue([&] { ran = lock.heldByCurrentThread(); }, spawner.spawn(), refuseNone);
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
    spawner.join();
    lock.lock();
    EXPECT_EQ(lock.holdCount(), 1);
    lock.unlock();
}

// When no thread can be started for queued work, that work is refused with
// the failure and the lock goes on to the next in line: queued work behind it
// and a waiting thread both get their turn, and the lock ends up free.
TEST(FairReentrantLock, AFailedThreadStartRefusesThatWorkAndHandsTheLockOn) {
    FairReentrantLock lock;
    Spawner spawner;
    std::atomic<bool> refusedRan{false};
    std::atomic<bool> nextRan{false};
    std::exception_ptr refusal;
    int refusals = 0;
    lock.lock();
    lock.enqueue([&] { refusedRan = true; },
                 [](const FairReentrantLock::Work&) {
                     throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                 },
                 [&](std::exception_ptr failure) {
                     refusal = std::move(failure);
                     ++refusals;
                 });
    lock.enqueue([&] { nextRan = lock.heldByCurrentThread(); }, spawner.spawn(), refuseNone);
    std::atomic<bool> waiterRan{false};
    std::thread waiter([&] {
        lock.lock();
        waiterRan = true;
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.queueLength() == 3; }));
    lock.unlock();
    waiter.join();
    spawner.join();
    EXPECT_FALSE(refusedRan.load());
    EXPECT_TRUE(nextRan.load());
    EXPECT_TRUE(waiterRan.load());
    ASSERT_EQ(refusals, 1);
    EXPECT_THROW(std::rethrow_exception(refusal), std::system_error);
    EXPECT_FALSE(lock.heldByCurrentThread());
    lock.lock();
    EXPECT_EQ(lock.holdCount(), 1);
    lock.unlock();
}

TEST(GuestCallbackScheduler, HostCallFreesAllHoldsAndRestoresThem) {
    GuestCallbackScheduler scheduler;
    scheduler.invoke([&] {
        scheduler.invoke([&] {
            // Held three times: creation and two nested invokes.
            ASSERT_EQ(scheduler.holdCount(), 3);
            std::atomic<bool> ranElsewhere{false};
            const int result = scheduler.hostCall([&] {
                EXPECT_FALSE(scheduler.heldByCurrentThread());
                std::thread other([&] { scheduler.invoke([&] { ranElsewhere = true; }); });
                other.join();
                return 42;
            });
            EXPECT_EQ(result, 42);
            EXPECT_TRUE(ranElsewhere.load());
            EXPECT_EQ(scheduler.holdCount(), 3);
        });
    });
    // Back to the creation hold only: close releases it and the lock is free.
    scheduler.close();
    EXPECT_FALSE(scheduler.heldByCurrentThread());
}

// Many threads entering at once, some lending the lock out again from inside
// their callback (nested holds): guest code never runs on two threads at
// once, every entry runs, and the owner gets its holds back at the end.
TEST(GuestCallbackScheduler, CallbacksOfManyThreadsNeverOverlap) {
    constexpr int threadCount = 8;
    constexpr int entriesPerThread = 200;
    GuestCallbackScheduler scheduler;
    int entries = 0;  // guarded by the run's lock alone
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    const auto guestStep = [&] {
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        ++entries;
        inside.fetch_sub(1);
    };
    scheduler.hostCall([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < entriesPerThread; ++i) {
                    scheduler.invoke([&] {
                        guestStep();
                        if ((i + t) % 3 == 0) {
                            scheduler.invoke([&] { scheduler.hostCall([] {}); });
                            EXPECT_EQ(scheduler.holdCount(), 1);
                        }
                    });
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    });
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(entries, threadCount * entriesPerThread);
    EXPECT_EQ(scheduler.holdCount(), 1);
    EXPECT_EQ(scheduler.waitingThreads(), 0u);
    scheduler.close();
}

TEST(GuestCallbackScheduler, HostCallRestoresTheLockWhenTheOperationFails) {
    GuestCallbackScheduler scheduler;
    EXPECT_THROW(scheduler.hostCall([]() -> int { throw base::ArgumentError(std::string("boom")); }),
                 base::ArgumentError);
    EXPECT_TRUE(scheduler.heldByCurrentThread());
    EXPECT_FALSE(scheduler.isBorrowedExecution());
    scheduler.close();
}

TEST(GuestCallbackScheduler, OwnerContinuesOnlyAfterACallbackThatStartedDuringItsHostCall) {
    GuestCallbackScheduler scheduler;
    std::atomic<bool> callbackRunning{false};
    std::atomic<bool> callbackDone{false};
    std::promise<void> callbackStarted;
    std::thread ui;
    scheduler.hostCall([&] {
        ui = std::thread([&] {
            scheduler.invoke([&] {
                callbackRunning = true;
                callbackStarted.set_value();
                std::this_thread::sleep_for(50ms);
                callbackDone = true;
            });
        });
        callbackStarted.get_future().wait();  // runs at once: the lock is free
    });
    EXPECT_TRUE(callbackDone.load());
    ui.join();
    scheduler.close();
}

TEST(GuestCallbackScheduler, CallbacksWaitingForTheOwnerRunInTheOrderTheyAsked) {
    GuestCallbackScheduler scheduler;
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            scheduler.invoke([&] {
                const std::lock_guard guard(orderMutex);
                order.push_back(i);
            });
        });
        ASSERT_TRUE(eventually([&] { return scheduler.waitingThreads() == static_cast<std::size_t>(i + 1); }));
    }
    scheduler.hostCall([&] {
        for (auto& thread : threads) {
            thread.join();
        }
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    scheduler.close();
}

TEST(GuestCallbackScheduler, OwnInvokeInsideHostCallIsBorrowedExecution) {
    GuestCallbackScheduler scheduler;
    EXPECT_FALSE(scheduler.isBorrowedExecution());
    scheduler.hostCall([&] {
        EXPECT_FALSE(scheduler.isBorrowedExecution());  // lock not held here
        scheduler.invoke([&] { EXPECT_TRUE(scheduler.isBorrowedExecution()); });
    });
    scheduler.close();
}

TEST(GuestCallbackScheduler, OtherThreadHoldingTheLockRunsBorrowed) {
    GuestCallbackScheduler scheduler;
    std::atomic<bool> borrowed{false};
    scheduler.hostCall([&] {
        std::thread other([&] { scheduler.invoke([&] { borrowed = scheduler.isBorrowedExecution(); }); });
        other.join();
    });
    EXPECT_TRUE(borrowed.load());
    scheduler.close();
}

TEST(GuestCallbackScheduler, ClosedRunRefusesCallbacks) {
    GuestCallbackScheduler scheduler;
    scheduler.close();
    scheduler.close();  // does nothing, releases nothing
    std::thread other([&] {
        try {
            scheduler.invoke([] { ADD_FAILURE() << "ran after close"; });
            ADD_FAILURE() << "invoke after close succeeded";
        } catch (const base::StateError& failure) {
            EXPECT_EQ(failure.message(), "Vesk execution is closed");
        }
        bool ran = false;
        EXPECT_FALSE(scheduler.tryInvoke([&] { ran = true; }));
        EXPECT_FALSE(ran);
    });
    other.join();
}

TEST(GuestCallbackScheduler, CallbackWaitingWhenTheRunClosesGetsTheClosedAnswer) {
    GuestCallbackScheduler scheduler;
    std::promise<bool> answer;
    std::thread other([&] { answer.set_value(scheduler.tryInvoke([] {})); });
    ASSERT_TRUE(eventually([&] { return scheduler.waitingThreads() == 1; }));
    scheduler.close();
    EXPECT_FALSE(answer.get_future().get());
    other.join();
}

TEST(GuestCallbackScheduler, OperationsOfTheLockHolderRefuseOtherThreads) {
    GuestCallbackScheduler scheduler;
    std::thread other([&] {
        const auto expectRefused = [](auto&& operation) {
            try {
                operation();
                ADD_FAILURE() << "not refused";
            } catch (const base::StateError& failure) {
                EXPECT_EQ(failure.message(), "Vesk callbacks must run on the execution thread");
            }
        };
        expectRefused([&] { scheduler.hostCall([] {}); });
        expectRefused([&] { scheduler.close(); });
        expectRefused([&] { (void)scheduler.migrationScope(); });
    });
    other.join();
    EXPECT_FALSE(scheduler.closed());
    scheduler.close();
}

TEST(GuestCallbackScheduler, MigratingHostCallKeepsOtherThreadsOut) {
    GuestCallbackScheduler scheduler;
    const auto expectMigrationRefusal = [&] {
        try {
            scheduler.invoke([] { ADD_FAILURE() << "callback ran during migration"; });
            ADD_FAILURE() << "callback not refused";
        } catch (const StateMigrationFailure& failure) {
            EXPECT_EQ(failure.message(), "Asynchronous guest callbacks are not allowed during state migration");
        }
    };
    std::thread late;
    {
        const StateMigrationMark migrating(scheduler);
        // A callback that is already waiting for the lock when the migration starts.
        late = std::thread([&] { expectMigrationRefusal(); });
        ASSERT_TRUE(eventually([&] { return scheduler.waitingThreads() == 1; }));
        scheduler.hostCall([&] {
            std::thread early([&] { expectMigrationRefusal(); });
            early.join();
            late.join();
            // The owner's own nested entry passes.
            EXPECT_EQ(scheduler.invoke([] { return 7; }), 7);
        });
    }
    // Migration over: callbacks pass again.
    scheduler.hostCall([&] {
        std::thread after([&] { EXPECT_TRUE(scheduler.tryInvoke([] {})); });
        after.join();
    });
    scheduler.close();
}

TEST(GuestCallbackScheduler, MigrationScopesNestAndClearTheOwnerAtTheLast) {
    GuestCallbackScheduler scheduler;
    auto outer = scheduler.migrationScope();
    auto inner = scheduler.migrationScope();
    inner.close();
    inner.close();  // already closed: nothing
    std::thread during([&] { EXPECT_THROW(scheduler.invoke([] {}), StateMigrationFailure); });
    scheduler.hostCall([&] { during.join(); });
    outer.close();
    std::thread after([&] { EXPECT_TRUE(scheduler.tryInvoke([] {})); });
    scheduler.hostCall([&] { after.join(); });
    scheduler.close();
}

}  // namespace
}  // namespace vesk::execution
