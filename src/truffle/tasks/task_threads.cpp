#include "truffle/tasks/task_threads.hpp"

#include <pthread.h>

#include <string>
#include <thread>
#include <utility>

#include "execution/guest_callback_scheduler.hpp"
#include "execution/thread_interrupt.hpp"

namespace vesk::truffle::tasks {

std::shared_ptr<TaskThreads> TaskThreads::create() { return std::shared_ptr<TaskThreads>(new TaskThreads()); }

void TaskThreads::start(std::function<void()> action) {
    admit();
    launch(std::move(action));
}

void TaskThreads::startInLine(execution::GuestCallbackScheduler& scheduler, std::function<void()> action,
                              std::function<void(std::exception_ptr)> refused) {
    admit();
    auto counted = [self = shared_from_this(), action = std::move(action)]() mutable {
        execution::ThreadInterrupt::current()->clear();
        {
            // Destroyed before the count drops: what it holds may refer to the run.
            const std::function<void()> work = std::move(action);
            action = nullptr;
            work();
        }
        self->running_.fetch_sub(1, std::memory_order_acq_rel);
    };
    // The thread that carries the line is counted as an action of its own:
    // it touches the run's lock after the last piece of work is done.
    scheduler.invokeInLine(
        std::move(counted),
        [self = shared_from_this()](std::function<void()> runner) {
            self->running_.fetch_add(1, std::memory_order_acq_rel);
            self->launch(std::move(runner));
        },
        [self = shared_from_this(), refused = std::move(refused)](const std::exception_ptr& failure) {
            refused(failure);
            self->running_.fetch_sub(1, std::memory_order_acq_rel);  // the action admitted for it
        });
}

void TaskThreads::admit() {
    const std::lock_guard guard(mutex_);
    if (closed_) {
        throw RejectedExecutionError(std::string("Vesk execution is closed"));
    }
    running_.fetch_add(1, std::memory_order_acq_rel);
}

void TaskThreads::launch(std::function<void()> action) {
    {
        const std::lock_guard guard(mutex_);
        if (!waiting_.empty()) {
            Waiting* const idle = waiting_.back();
            waiting_.pop_back();
            idle->next = std::move(action);
            idle->wake.notify_one();
            return;
        }
    }
    try {
        std::thread([self = shared_from_this(), action = std::move(action)]() mutable {
            self->serve(std::move(action));
        }).detach();
    } catch (...) {
        running_.fetch_sub(1, std::memory_order_acq_rel);
        throw;
    }
}

void TaskThreads::serve(std::function<void()> action) {
    pthread_setname_np(pthread_self(), "vesk-task");
    const auto interrupt = execution::ThreadInterrupt::current();
    Waiting waiting;
    do {
        interrupt->clear();
        {
            // Destroyed before the count drops: what it holds may refer to the run.
            const std::function<void()> work = std::move(action);
            action = nullptr;
            try {
                work();
            } catch (...) {  // NOLINT(bugprone-empty-catch): see start
            }
        }
        running_.fetch_sub(1, std::memory_order_acq_rel);
    } while (awaitNext(waiting, action));
}

bool TaskThreads::awaitNext(Waiting& waiting, std::function<void()>& action) {
    std::unique_lock guard(mutex_);
    if (closed_) {
        return false;
    }
    waiting_.push_back(&waiting);
    const bool handed = waiting.wake.wait_for(guard, keepAlive, [&] { return waiting.next != nullptr || closed_; });
    if (handed && waiting.next != nullptr) {
        action = std::move(waiting.next);
        waiting.next = nullptr;
        return true;
    }
    std::erase(waiting_, &waiting);
    return false;
}

void TaskThreads::close() {
    const std::lock_guard guard(mutex_);
    closed_ = true;
    for (Waiting* const idle : waiting_) {
        idle->wake.notify_one();
    }
}

ThreadExecutor::ThreadExecutor(std::shared_ptr<TaskThreads> threads)
    : threads_(base::requirePresent(std::move(threads), "threads")) {}

}  // namespace vesk::truffle::tasks
