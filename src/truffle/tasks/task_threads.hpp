#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/failure.hpp"
#include "execution/failure_text.hpp"

namespace vesk::truffle::tasks {

// An action refused because the run that would have run it has ended.
class RejectedExecutionError final : public base::Failure, public execution::NamedHostFailure {
public:
    using Failure::Failure;
    [[nodiscard]] std::string_view hostClassName() const noexcept override {
        return "vesk.truffle.RejectedExecutionError";
    }
};

// The threads that one run's tasks start, each named "vesk-task", one per
// task or continuation step (no pool: a step may wait on another step for as
// long as it likes). The run counts them so that it can wait, when it ends,
// until none of them can touch its state any more. Create with `create`:
// every thread keeps the counter alive.
class TaskThreads : public std::enable_shared_from_this<TaskThreads> {
public:
    [[nodiscard]] static std::shared_ptr<TaskThreads> create();

    // Runs `action` on a new thread; a failure that leaves it is dropped (the
    // task machinery settles every outcome itself). After `close` it fails
    // with RejectedExecutionError "Vesk execution is closed".
    void start(std::function<void()> action);

    // Refuses new threads; those running go on.
    void close();

    // Whether no started thread is running any more.
    [[nodiscard]] bool idle() const noexcept { return live_.load(std::memory_order_acquire) == 0; }

private:
    TaskThreads() = default;

    std::mutex mutex_;  // orders `close` against a start in progress
    bool closed_ = false;
    std::atomic<int> live_{0};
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
