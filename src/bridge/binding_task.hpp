#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "bridge/jar_binding_result.hpp"
#include "bridge/java_value_adapter.hpp"
#include "bridge/task_completion.hpp"
#include "execution/thread_interrupt.hpp"

// Host-backed tasks: work that runs outside the calling Vesk code and yields a
// `JarBindingResult` later (a started body, a continuation, a host stage).
namespace vesk::bridge {

// The failure of an executor that takes no more work.
class RejectedExecutionError final : public base::Failure {
public:
    using Failure::Failure;
};

// The name of the threads that task bodies and continuations run on.
inline constexpr const char* taskThreadName = "vesk-task";

using HostAction = std::function<void()>;

// Where continuations of a task start.
class TaskExecutor {
public:
    virtual ~TaskExecutor() = default;
    virtual void execute(HostAction action) = 0;
};

using TaskExecutorPtr = std::shared_ptr<TaskExecutor>;

class FutureBindingTask {
public:
    enum class ExecutionPhase { WAITING, RUNNING, FINISHED };
    using Body = std::function<jvm::Ref()>;
    using Mapper = std::function<ResultPtr(const jvm::Ref&)>;
    using FailureHandler = std::function<void(std::exception_ptr)>;
    // Arranges for the computation to run; may hand a failure to the handler instead.
    using Starter = std::function<void(HostAction computation, FailureHandler failed)>;

    // A task over `body`, handed to `starter` at once. A missing executor
    // fails "continuationExecutor"; a starter's own failure escapes.
    [[nodiscard]] static std::shared_ptr<FutureBindingTask> create(const Starter& starter, Body body, Mapper mapper,
                                                                   TaskExecutorPtr continuationExecutor);
    // A task over an existing host stage; it has no owned termination.
    [[nodiscard]] static std::shared_ptr<FutureBindingTask> fromCompletion(
        std::shared_ptr<Completion<jvm::Ref>> stage, Mapper mapper, TaskExecutorPtr continuationExecutor);
    // Runs the computation on a new "vesk-task" thread.
    [[nodiscard]] static Starter onNewThread();
    // Hands the computation to `executor` once `prerequisite` completes in
    // any way; the executor's rejection goes to the failure handler.
    [[nodiscard]] static Starter after(std::shared_ptr<Completion<ResultPtr>> prerequisite, TaskExecutorPtr executor);

    // Blocks for the settled result: "Java task await was interrupted",
    // "Java task completed exceptionally", "Java task was cancelled" (all
    // `JarBindingInvocationException`); a carried Vesk failure is raised itself.
    [[nodiscard]] ResultPtr await();
    // The settled result; the first call subscribes to the raw outcome.
    [[nodiscard]] std::shared_ptr<Completion<ResultPtr>> completion();
    // Whether this call cancelled the work; with `interrupt` a running body's
    // thread is interrupted.
    bool cancel(bool interrupt);
    // Cancels with interruption unless done.
    void close();
    [[nodiscard]] bool completed() const { return result_->done(); }
    [[nodiscard]] const TaskExecutorPtr& continuationExecutor() const noexcept { return executor_; }
    // Completes once the body has stopped or can no longer start; null for a host stage.
    [[nodiscard]] std::shared_ptr<const Completion<bool>> ownedTermination() const { return termination_; }

    struct Token {};
    FutureBindingTask(Token, std::shared_ptr<Completion<jvm::Ref>> result, std::shared_ptr<Completion<bool>> termination,
                      Mapper mapper, TaskExecutorPtr executor);

private:
    struct Computation;

    std::shared_ptr<Computation> computation_;  // null for a host stage
    std::shared_ptr<Completion<jvm::Ref>> result_;
    std::shared_ptr<Completion<bool>> termination_;
    Mapper mapper_;
    TaskExecutorPtr executor_;
    std::shared_ptr<Completion<ResultPtr>> settled_ = std::make_shared<Completion<ResultPtr>>();
    std::mutex mutex_;
    bool subscribed_ = false;
};

// The Vesk functions a task intrinsic gives a task, as host actions: what the
// guest task system implements over its closures. All run under the run's
// lock, on the thread that calls them.
class TaskCallbacks {
public:
    virtual ~TaskCallbacks() = default;
    [[nodiscard]] virtual bool dispatches() const = 0;
    // Calls the dispatch function with a Vesk function that runs `action`.
    virtual void dispatch(execution::ExecutionState& state, HostAction action) = 0;
    virtual void registered(execution::ExecutionState& state) = 0;
    virtual void unregistered(execution::ExecutionState& state) = 0;
    [[nodiscard]] virtual bool reports() const = 0;
    // Calls the report function with a Vesk function that runs `raise`.
    virtual void report(execution::ExecutionState& state, HostAction raise) = 0;
};

// Carries a task's Vesk callbacks and runs its continuations: through the
// dispatch function when there is one, else on a new "vesk-task" thread.
class TaskCallbackExecutor final : public TaskExecutor {
public:
    TaskCallbackExecutor(RunLinkPtr run, std::shared_ptr<TaskCallbacks> callbacks)
        : run_(std::move(run)), callbacks_(std::move(callbacks)) {}

    // "Vesk execution is closed" (a rejected execution) when the dispatch
    // function can no longer run.
    void execute(HostAction action) override;
    // Under the run's lock; once the run has closed the report is dropped.
    void report(HostAction raise);

    [[nodiscard]] const RunLinkPtr& run() const noexcept { return run_; }
    [[nodiscard]] TaskCallbacks& callbacks() const noexcept { return *callbacks_; }

private:
    RunLinkPtr run_;
    std::shared_ptr<TaskCallbacks> callbacks_;
};

// Ties a task to the Vesk run that owns it: its guest resource, the run's
// callbacks, the report of a failure nobody looked at (once).
class TaskRegistration : public std::enable_shared_from_this<TaskRegistration> {
public:
    TaskRegistration(std::shared_ptr<FutureBindingTask> task, RunLinkPtr run);

    // On the run's thread: calls the register function, subscribes to the
    // task's end. `releaseResource` marks the task's guest resource closed.
    void bind(HostAction releaseResource);
    // Once, from whichever thread comes first: closes the task, calls the
    // unregister function (when registered and the run is open), releases
    // the resource.
    void finish();

    [[nodiscard]] ResultPtr await();
    void close();
    bool cancel(bool interrupt);
    [[nodiscard]] bool completed() const { return task_->completed(); }
    [[nodiscard]] std::shared_ptr<Completion<ResultPtr>> completion();
    [[nodiscard]] const std::shared_ptr<FutureBindingTask>& task() const noexcept { return task_; }

private:
    void completed(const Completion<ResultPtr>& settled);

    std::shared_ptr<FutureBindingTask> task_;
    RunLinkPtr run_;
    std::shared_ptr<TaskCallbackExecutor> executor_;  // null when the executor carries no callbacks
    HostAction releaseResource_;
    std::atomic<bool> registered_{false};
    std::atomic<bool> consumed_{false};
    std::mutex mutex_;
    bool finishing_ = false;
};

}  // namespace vesk::bridge
