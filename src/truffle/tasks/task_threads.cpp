/*
 * Runs actions on detached threads and counts the admitted ones in `running_` until each action
 * and what it captured are destroyed. `launch` hands an action to a waiting thread if there is
 * one, else starts a thread, and then tops up the spares, which wait in `serve` for a hand-off.
 * `waiting_`, `making_` and `closed_` are touched under `mutex_`. After `close` nothing new is
 * admitted, but a hand-off already made still runs.
 */
#include "truffle/tasks/task_threads.hpp"

#include <pthread.h>

#include <algorithm>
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
    std::size_t spares = 0;
    {
        const std::lock_guard guard(mutex_);
        if (!waiting_.empty()) {
            Waiting* const idle = waiting_.back();
            waiting_.pop_back();
            idle->next = std::move(action);
            idle->wake.notify_one();
            spares = claimSparesLocked();
        }
    }
    if (action) {
        try {
            std::thread([self = shared_from_this(), action = std::move(action)]() mutable {
                self->serve(std::move(action));
            }).detach();
        } catch (...) {
            // Takes back the count made before `launch`; without this the threads would not become
            // idle, and the run's end would go on waiting.
            running_.fetch_sub(1, std::memory_order_acq_rel);
            throw;
        }
        const std::lock_guard guard(mutex_);
        spares = claimSparesLocked();
    }
    makeSpares(spares);
}

std::size_t TaskThreads::claimSparesLocked() {
    if (closed_) {
        return 0;
    }
    const auto admitted = static_cast<std::size_t>(std::max(running_.load(std::memory_order_acquire), 0));
    const std::size_t wanted = std::min(spareLimit, admitted);
    const std::size_t ready = waiting_.size() + making_;
    // Refills only when at most half of the wanted spares are waiting or being made. With 6 wanted
    // and 2 ready, 4 is not above 6, so 4 more are claimed; with 4 ready, 8 is above 6 and none
    // are. Having more ready than wanted also ends here, so the subtraction below cannot wrap.
    if (ready * 2 > wanted) {
        return 0;
    }
    making_ += wanted - ready;
    return wanted - ready;
}

void TaskThreads::makeSpares(std::size_t count) {
    if (count == 0) {
        return;
    }
    try {
        // One thread starts the rest and then serves too, so the caller pays for a single thread
        // start: of 4 spares, the first makes 3 and is itself the fourth.
        std::thread([self = shared_from_this(), count] { self->spare(count - 1); }).detach();
    } catch (...) {  // NOLINT(bugprone-empty-catch): spares only make hand-offs faster
        dropSpares(count);
    }
}

void TaskThreads::spare(std::size_t others) {
    for (std::size_t made = 0; made < others; ++made) {
        try {
            std::thread([self = shared_from_this()] { self->serve(nullptr); }).detach();
        } catch (...) {  // NOLINT(bugprone-empty-catch): see makeSpares
            // `making_` was raised for all of them; those not started are taken off again, or
            // later claims would count spares that never come.
            dropSpares(others - made);
            break;
        }
    }
    serve(nullptr);
}

void TaskThreads::dropSpares(std::size_t count) {
    const std::lock_guard guard(mutex_);
    making_ -= count;
}

void TaskThreads::serve(std::function<void()> action) {
    pthread_setname_np(pthread_self(), "vesk-task");
    const auto interrupt = execution::ThreadInterrupt::current();
    Waiting waiting;
    bool spare = action == nullptr;
    while (action || awaitNext(waiting, action, std::exchange(spare, false))) {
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
    }
}

bool TaskThreads::awaitNext(Waiting& waiting, std::function<void()>& action, bool spare) {
    std::unique_lock guard(mutex_);
    if (spare) {
        // Done under the same lock as joining `waiting_`, so a spare is not counted twice or
        // missed; `spare` is true just for its first wait.
        --making_;
    }
    if (closed_) {
        return false;
    }
    waiting_.push_back(&waiting);
    const bool handed = waiting.wake.wait_for(guard, keepAlive, [&] { return waiting.next != nullptr || closed_; });
    // A hand-off is taken even if `close` came meanwhile, as its action is already counted.
    // `launch` has then removed the entry; otherwise it is erased below, because `waiting` lives
    // on the stack of `serve`.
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
    // Idle threads are woken and leave `serve`, busy ones leave after their action; none is joined
    // here, and `TaskRun::close` waits for the count instead.
    closed_ = true;
    for (Waiting* const idle : waiting_) {
        idle->wake.notify_one();
    }
}

ThreadExecutor::ThreadExecutor(std::shared_ptr<TaskThreads> threads)
    : threads_(base::requirePresent(std::move(threads), "threads")) {}

}  // namespace vesk::truffle::tasks
