#include "truffle/tasks/task_threads.hpp"

#include <pthread.h>

#include <string>
#include <thread>
#include <utility>

namespace vesk::truffle::tasks {

std::shared_ptr<TaskThreads> TaskThreads::create() { return std::shared_ptr<TaskThreads>(new TaskThreads()); }

void TaskThreads::start(std::function<void()> action) {
    {
        const std::lock_guard guard(mutex_);
        if (closed_) {
            throw RejectedExecutionError(std::string("Vesk execution is closed"));
        }
        live_.fetch_add(1, std::memory_order_acq_rel);
    }
    try {
        std::thread([self = shared_from_this(), action = std::move(action)]() mutable {
            pthread_setname_np(pthread_self(), "vesk-task");
            {
                // Destroyed before the count drops: what it holds may refer to the run.
                const std::function<void()> work = std::move(action);
                try {
                    work();
                } catch (...) {  // NOLINT(bugprone-empty-catch): see start
                }
            }
            self->live_.fetch_sub(1, std::memory_order_acq_rel);
        }).detach();
    } catch (...) {
        live_.fetch_sub(1, std::memory_order_acq_rel);
        throw;
    }
}

void TaskThreads::close() {
    const std::lock_guard guard(mutex_);
    closed_ = true;
}

ThreadExecutor::ThreadExecutor(std::shared_ptr<TaskThreads> threads)
    : threads_(base::requirePresent(std::move(threads), "threads")) {}

}  // namespace vesk::truffle::tasks
