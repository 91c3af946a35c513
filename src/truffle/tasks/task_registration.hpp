#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "execution/resource_scope.hpp"
#include "execution/thread_slot.hpp"
#include "truffle/tasks/host_task.hpp"
#include "truffle/tasks/task_guest_values.hpp"
#include "truffle/tasks/task_threads.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle::tasks {

// The callbacks of a task started by `TASK_START`, shared by its
// continuations: where continuations run (through `dispatch` when given, else
// on a new task thread), who owns the task (`registered`, `released`) and
// who hears of a failure nobody observed (`unhandled`).
class TaskCallbacks final : public ContinuationExecutor {
public:
    TaskCallbacks(execution::ExecutionState& state, std::shared_ptr<TaskThreads> threads, RuntimeValues::Value dispatch,
                  RuntimeValues::Value registered, RuntimeValues::Value released, RuntimeValues::Value unhandled)
        : state_(state),
          threads_(std::move(threads)),
          dispatch_(std::move(dispatch)),
          registered_(std::move(registered)),
          released_(std::move(released)),
          unhandled_(std::move(unhandled)) {}

    // Through `dispatch` under the run's lock when given ("Vesk execution is
    // closed" once the run has ended), else on a task thread. An action that
    // `dispatch` runs while another of its actions runs on the same thread
    // waits until that one has returned, so that a long chain of
    // continuations settling each other never nests on the native stack.
    void execute(std::function<void()> action) override;

    [[nodiscard]] bool handlesUnhandled() const noexcept { return !unhandled_.isEmpty(); }

    // Hands `unhandled` a function that throws the failure.
    void report(std::function<void()> failing);

    void registered(const RuntimeValues::Value& task) const {
        static_cast<void>(call(state_, registered_, {&task, 1}));
    }
    void released(const RuntimeValues::Value& task) const { static_cast<void>(call(state_, released_, {&task, 1})); }

private:
    using Pending = std::deque<std::function<void()>>;

    // Runs `action` and then what was dispatched meanwhile, or, inside such a
    // run, queues it there.
    void runDispatched(std::function<void()> action) const;

    execution::ExecutionState& state_;
    const std::shared_ptr<TaskThreads> threads_;
    // The current thread's queue of dispatched actions while one runs.
    execution::ThreadLocalSlot<Pending*> pending_;
    const RuntimeValues::Value dispatch_;  // empty when absent
    const RuntimeValues::Value registered_;
    const RuntimeValues::Value released_;
    const RuntimeValues::Value unhandled_;  // empty when absent
};

// The host object of a task value: the host task, the callbacks it was
// started with, and whether it has been registered with its owner, finished
// (released and its handle closed, once) and observed by Vesk code.
class TaskRegistration final : public RuntimeValues::ScopedHost, public std::enable_shared_from_this<TaskRegistration> {
public:
    TaskRegistration(execution::ExecutionState& state, std::shared_ptr<HostTask> task,
                     std::shared_ptr<TaskCallbacks> callbacks)
        : state_(state), task_(std::move(task)), callbacks_(std::move(callbacks)) {}

    [[nodiscard]] const std::shared_ptr<HostTask>& task() const noexcept { return task_; }
    void observe() noexcept { observed_.store(true, std::memory_order_release); }

    // Registers the task with its owner and follows its completion.
    void bind(const Registered& registered);

    // Takes the outcome of a done task; the run's lock is held.
    [[nodiscard]] RuntimeValues::Value await(const Node* location);

    [[nodiscard]] bool cancel();

    // Closing through the task value.
    void closeValue();

    // Closing through the handle (the run's end): the handle closes itself.
    void close() override;

private:
    // Marks the handle closed, unless it is closing itself.
    void closeHandle();
    // On the task's completion: finishes, and hands an unobserved failure to the executor.
    void completed();
    void reportUnobserved();
    // Once: cancels unfinished work, tells the owner, and closes the handle.
    void finish();

    execution::ExecutionState& state_;
    const std::shared_ptr<HostTask> task_;
    const std::shared_ptr<TaskCallbacks> callbacks_;  // null for tasks without
    RuntimeValues::Value value_;  // until finished
    std::shared_ptr<execution::ManagedResource> handle_;
    bool registered_ = false;
    std::mutex mutex_;
    bool finished_ = false;
    std::atomic<bool> observed_{false};
    std::atomic<bool> closingHandle_{false};
};

// The shared tail of every task made here: registration, resource, binding.
[[nodiscard]] RuntimeValues::Value taskValue(execution::ExecutionState& state, RuntimeValues::RuntimeType type,
                                             const std::shared_ptr<HostTask>& task, std::string name);

[[nodiscard]] inline TaskRegistration& registrationOf(const RuntimeValues::Value& task) {
    return hostOf<TaskRegistration>(task);
}

}  // namespace vesk::truffle::tasks
