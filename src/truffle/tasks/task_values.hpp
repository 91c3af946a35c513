#pragma once

#include <memory>
#include <string>

#include "truffle/tasks/host_future.hpp"
#include "truffle/tasks/host_task.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::execution {
class ExecutionState;
}

// What host code that decides a task's outcome itself (a host call's stage)
// needs of the task machinery: a std.concurrent `Task` value over its own
// future, which it then settles with `succeed`, `fail` or `cancel`.
namespace vesk::truffle::tasks {

// The task value of `taskType` (a `Task<T>`) whose outcome is `future`'s,
// registered as resource `name` in the run's scope. Awaiting it gives the
// future's value, or the guest exception of its failure; cancelling it
// cancels the future. Its continuations run on `executor`, which the caller
// keeps from running anything once the run has ended (the run's state is
// gone then). Needs the lock of the run.
[[nodiscard]] RuntimeValues::Value taskOverFuture(execution::ExecutionState& state, RuntimeValues::RuntimeType taskType,
                                                  HostFuturePtr future,
                                                  std::shared_ptr<ContinuationExecutor> executor, std::string name);

// A task's completion as a host future, for host code that waits on futures:
// it settles with no value when the task succeeds, with the task's failure
// when it fails, and as cancelled when the task is cancelled. Cancelling it
// cancels the task, and counts only when that took effect.
class TaskCompletionFuture final : public RuntimeValues::HostObject {
public:
    explicit TaskCompletionFuture(std::shared_ptr<HostTask> task);

    [[nodiscard]] const HostFuture& future() const noexcept { return *future_; }
    // While pending: cancels the task and answers whether that worked. Once
    // settled: whether it was settled by a cancellation.
    bool cancel();

private:
    const std::shared_ptr<HostTask> task_;
    const HostFuturePtr future_ = std::make_shared<HostFuture>();
};

}  // namespace vesk::truffle::tasks
