#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "execution/resource_scope.hpp"
#include "truffle/tasks/task_threads.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle::tasks {

class TaskRuns;

// What one run's tasks share: their threads. Registered in the run's scope
// before its first task, so the scope closes it after every task: it refuses
// new threads and waits, with the run's lock lent out, until the running ones
// have ended, so that none of them outlives the run's state.
class TaskRun final : public execution::HostResource {
public:
    TaskRun(execution::ExecutionState& state, std::weak_ptr<TaskRuns> runs)
        : state_(state), runs_(std::move(runs)), threads_(TaskThreads::create()) {}

    [[nodiscard]] const std::shared_ptr<TaskThreads>& threads() const noexcept { return threads_; }
    void close() override;

private:
    execution::ExecutionState& state_;
    const std::weak_ptr<TaskRuns> runs_;
    const std::shared_ptr<TaskThreads> threads_;
};

// The runs that have started tasks, by state.
class TaskRuns : public std::enable_shared_from_this<TaskRuns> {
public:
    // The run's task threads; the first call registers them in the run's scope.
    TaskRun& of(execution::ExecutionState& state);
    void forget(const execution::ExecutionState& state);

private:
    std::mutex mutex_;
    std::unordered_map<const execution::ExecutionState*, std::shared_ptr<TaskRun>> runs_;
};

}  // namespace vesk::truffle::tasks
