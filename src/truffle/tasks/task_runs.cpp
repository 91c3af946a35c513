/*
 * Keeps one `TaskRun` per execution state, made on first use, which at the run's end refuses new
 * task threads and waits for the counted ones.
 */
#include "truffle/tasks/task_runs.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "execution/execution_state.hpp"

namespace vesk::truffle::tasks {

using execution::ExecutionState;

TaskRun& TaskRuns::of(ExecutionState& state) {
    const std::lock_guard guard(mutex_);
    const auto found = runs_.find(&state);
    if (found != runs_.end()) {
        return *found->second;
    }
    auto run = std::make_shared<TaskRun>(state, weak_from_this());
    static_cast<void>(state.resources().registerResource("Vesk task threads", run));
    return *runs_.emplace(&state, std::move(run)).first->second;
}

void TaskRuns::forget(const ExecutionState& state) {
    const std::lock_guard guard(mutex_);
    // Otherwise a later state at the same address would be given the closed threads.
    runs_.erase(&state);
}

void TaskRun::close() {
    threads_->close();
    if (const auto runs = runs_.lock()) {
        runs->forget(state_);
    }
    const auto drain = [this] {
        while (!threads_->idle()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // Running tasks may need the run's lock to end, so a thread that holds it lends it out while
    // it polls.
    if (state_.callbacks().heldByCurrentThread()) {
        state_.callbacks().hostCall(drain);
    } else {
        drain();
    }
}

}  // namespace vesk::truffle::tasks
