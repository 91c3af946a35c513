#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "execution/failure_text.hpp"

namespace vesk::execution {
class GuestCallbackScheduler;
}

namespace vesk::truffle::tasks {

// An action refused because the run that would have run it has ended.
class RejectedExecutionError final : public base::Failure, public execution::NamedHostFailure {
public:
    using Failure::Failure;
    [[nodiscard]] std::string_view hostClassName() const noexcept override {
        return "vesk.truffle.RejectedExecutionError";
    }
};

// The threads that one run's tasks run on, each named "vesk-task". Every
// action gets a thread at once (a step may wait on another for as long as it
// likes, so nothing ever queues for a thread): an idle one when there is one,
// else a new one. A thread that finished its action waits up to `keepAlive`
// for the next before it ends, since making a thread costs far more than
// running a short task. Each action starts with the thread's interrupt flag
// clear, as on a thread of its own. The run counts the running actions, so
// that it can wait, when it ends, until none can touch its state any more.
// Create with `create`: every thread keeps the set alive.
//
// Idle threads are also made ahead, as spares: on a loaded machine a new
// thread gets its first turn on a CPU only behind every runnable one (about
// ten times as late as a woken thread), and a blocked task hands the run's
// lock on to a thread that must start before the next task can run. So while
// actions are admitted the set keeps up to `spareLimit` (and no more than the
// admitted actions) idle threads ready, refilled in batches by a thread of
// their own once half of them are taken.
class TaskThreads : public std::enable_shared_from_this<TaskThreads> {
public:
    static constexpr std::chrono::seconds keepAlive{30};
    static constexpr std::size_t spareLimit = 32;

    [[nodiscard]] static std::shared_ptr<TaskThreads> create();

    // Runs `action` on a task thread; a failure that leaves it is dropped
    // (the task machinery settles every outcome itself). After `close` it
    // fails with RejectedExecutionError "Vesk execution is closed".
    void start(std::function<void()> action);

    // Runs `action`, which starts by entering the run's lock, once its turn of
    // that lock comes: it waits in the lock's line without a thread, and runs
    // on the thread that ran the queued action before it when there is one,
    // so a line of short tasks costs no wake-up each. When no thread can be
    // started for it, `refused` gets that failure instead (without the lock).
    // Fails as `start`.
    void startInLine(execution::GuestCallbackScheduler& scheduler, std::function<void()> action,
                     std::function<void(std::exception_ptr)> refused);

    // Refuses new actions and lets idle threads end; running actions go on.
    void close();

    // Whether no action is running any more.
    [[nodiscard]] bool idle() const noexcept { return running_.load(std::memory_order_acquire) == 0; }

private:
    // A thread waiting for its next action.
    struct Waiting {
        std::function<void()> next;
        std::condition_variable wake;
    };

    TaskThreads() = default;

    // Counts a new action; after `close` it fails with RejectedExecutionError.
    void admit();
    // Puts an admitted action (counted already) on an idle or new thread.
    void launch(std::function<void()> action);
    // How many spares to make now, counted as being made; the caller holds mutex_.
    [[nodiscard]] std::size_t claimSparesLocked();
    // Starts a thread that makes `count` spares: itself and `count - 1` more.
    void makeSpares(std::size_t count);
    // The body of that thread.
    void spare(std::size_t others);
    // Forgets spares counted as being made that never will be.
    void dropSpares(std::size_t count);
    // The loop of one thread, from its first action (none for a spare) to its end.
    void serve(std::function<void()> action);
    // Waits for the next action; false when the thread should end instead.
    // A spare's first wait also stops counting it as being made.
    bool awaitNext(Waiting& waiting, std::function<void()>& action, bool spare);

    std::mutex mutex_;
    bool closed_ = false;
    std::vector<Waiting*> waiting_;
    std::size_t making_ = 0;  // spares started that have not begun to wait yet
    std::atomic<int> running_{0};
};

// Where a task's continuations and completion callbacks run.
class ContinuationExecutor {
public:
    virtual ~ContinuationExecutor() = default;
    // May fail (a closed run); the caller settles the task with that failure.
    virtual void execute(std::function<void()> action) = 0;
};

// Runs each action on a new task thread.
class ThreadExecutor final : public ContinuationExecutor {
public:
    explicit ThreadExecutor(std::shared_ptr<TaskThreads> threads);
    void execute(std::function<void()> action) override { threads_->start(std::move(action)); }

private:
    const std::shared_ptr<TaskThreads> threads_;
};

}  // namespace vesk::truffle::tasks
