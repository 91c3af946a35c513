#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "execution/thread_interrupt.hpp"
#include "truffle/tasks/host_future.hpp"
#include "truffle/tasks/task_threads.hpp"

namespace vesk::truffle::tasks {

// The life of a task's own work.
enum class Phase : std::uint8_t { Waiting, Running, Finished };

// The host side of a task: the future that decides its outcome and, for a
// task with work of its own, that work's phases and a termination future
// settled once the work has been left (or will never start). Host code that
// decides a task's outcome itself (a host call, a completion source) makes
// one over its own future with `fromCompletion` and settles that future.
class HostTask : public std::enable_shared_from_this<HostTask> {
public:
    // The work; its value or failure settles the future.
    using Work = std::function<RuntimeValues::Value()>;
    // Runs `body` where the work must run (under the run's lock, say). A
    // failure of its own (the body never ran) fails the task.
    using Gate = std::function<void(const std::function<void()>& body)>;
    // Arranges for `run` of the new task to be called once, on some thread,
    // now or later; a failure it throws fails the task.
    using Starter = std::function<void(const std::shared_ptr<HostTask>& task)>;

    // Missing work, gate or executor: "work", "gate", "continuationExecutor".
    [[nodiscard]] static std::shared_ptr<HostTask> create(Work work, Gate gate,
                                                          std::shared_ptr<ContinuationExecutor> executor,
                                                          const Starter& starter);
    // A task whose outcome is `future`'s: cancelling the task cancels it.
    [[nodiscard]] static std::shared_ptr<HostTask> fromCompletion(HostFuturePtr future,
                                                                  std::shared_ptr<ContinuationExecutor> executor);

    HostTask(const HostTask&) = delete;
    HostTask& operator=(const HostTask&) = delete;

    [[nodiscard]] const HostFuturePtr& future() const noexcept { return future_; }
    // Null for a task without work of its own.
    [[nodiscard]] const HostFuturePtr& termination() const noexcept { return termination_; }
    [[nodiscard]] const std::shared_ptr<ContinuationExecutor>& executor() const noexcept { return executor_; }
    [[nodiscard]] Phase phase() const noexcept { return phase_.load(std::memory_order_acquire); }
    [[nodiscard]] bool done() const { return future_->done(); }

    // Cancels the future; work that is running is interrupted and counts as
    // cancelled from now on, though it may go on until its next wait. Answers
    // whether this call cancelled it.
    bool cancel() { return future_->cancel(); }

    // The run step: passes the gate, and there, unless the work has been
    // cancelled meanwhile, runs it and settles the future with its outcome;
    // then settles the termination. The work counts as waiting until it has
    // passed the gate, so a cancellation while the step waits at the gate
    // ends it at once.
    void run();

private:
    HostTask(HostFuturePtr future, HostFuturePtr termination, Work work, Gate gate,
             std::shared_ptr<ContinuationExecutor> executor) noexcept;

    // The part of the run step behind the gate.
    void step();

    // Ends a work that was cancelled before it started; interrupts one that runs.
    void settled();

    const HostFuturePtr future_;
    const HostFuturePtr termination_;
    Work work_;  // dropped once it ran: what it holds may hold the task
    const Gate gate_;
    const std::shared_ptr<ContinuationExecutor> executor_;
    std::atomic<Phase> phase_;
    std::mutex runnerMutex_;
    std::shared_ptr<execution::ThreadInterrupt> runner_;  // while the work runs
    bool interrupted_ = false;  // this task interrupted its runner
};

}  // namespace vesk::truffle::tasks
