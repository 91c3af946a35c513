/*
 * Runs host work as a one-shot task and carries its outcome into an execution run. create() hands
 * a Computation to a Starter; the raw result settles first, and completion() maps it into
 * settled_, on which await() waits. TaskCallbackExecutor takes actions into the run, or onto a new
 * thread when its callbacks do not dispatch. TaskRegistration ties a task to the run: bind()
 * subscribes to the outcome, finish() cleans up once, whichever of settling, await, cancel or
 * close gets there first, and consumed_ decides whether a failure is still reported.
 */
#include "bridge/binding_task.hpp"

#include <typeinfo>

#include "bridge/binding_failures.hpp"
#include "execution/execution_state.hpp"
#include "jvm/thread.hpp"

namespace vesk::bridge {

std::exception_ptr unwrapTaskFailure(std::exception_ptr failure) {
    while (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const base::Failure& wrapper) {
            // Exact types are compared, so a class derived from a wrapper is kept as a failure in
            // its own right. A wrapper without a cause is returned itself, there being nothing
            // inside to show.
            const bool wraps = typeid(wrapper) == typeid(CompletionWrapper) || typeid(wrapper) == typeid(ExecutionWrapper);
            if (!wraps || !wrapper.cause()) {
                return failure;
            }
            failure = wrapper.cause();
        } catch (...) {
            return failure;
        }
    }
    return failure;
}

// ---- the one-shot computation of a created task

struct FutureBindingTask::Computation {
    Body body;
    std::shared_ptr<Completion<jvm::Ref>> result;
    std::shared_ptr<Completion<bool>> finished;
    // Moves from WAITING to RUNNING to FINISHED, or straight from WAITING to FINISHED. Both exits
    // from WAITING use compare-exchange, so one of run() and endedBeforeStart() wins and finished
    // is completed by that one.
    std::atomic<ExecutionPhase> phase{ExecutionPhase::WAITING};
    std::mutex mutex;
    std::shared_ptr<execution::ThreadInterrupt> runner;  // while the body runs

    void run() {
        ExecutionPhase waiting = ExecutionPhase::WAITING;
        if (!phase.compare_exchange_strong(waiting, ExecutionPhase::RUNNING)) {
            return;  // a late start: cancelled or failed before it ran
        }
        {
            const std::lock_guard hold(mutex);
            runner = execution::ThreadInterrupt::current();
        }
        // A cancel can settle the result between the phase change and this point; the body is then
        // skipped.
        if (!result->done()) {
            try {
                result->complete(body());
            } catch (...) {
                // unwrapTaskFailure later removes this wrapper, so the mapped completion carries
                // the body's own failure.
                result->fail(std::make_exception_ptr(ExecutionWrapper(std::nullopt, std::current_exception())));
            }
        }
        {
            // Cleared once the body is over, so that a later cancel cannot interrupt a thread that
            // has gone on to other work.
            const std::lock_guard hold(mutex);
            runner = nullptr;
        }
        phase.store(ExecutionPhase::FINISHED);
        finished->complete(true);
    }

    // The work ended without running: termination completes now.
    void endedBeforeStart() {
        ExecutionPhase waiting = ExecutionPhase::WAITING;
        if (phase.compare_exchange_strong(waiting, ExecutionPhase::FINISHED)) {
            finished->complete(true);
        }
    }

    bool cancel(bool interrupt) {
        // Settling the result decides the race: if it is already done, nothing is interrupted and
        // false is returned. When the body is running, the result is cancelled at once, but
        // finished waits until run() gets to its end.
        if (!result->cancel()) {
            return false;
        }
        if (interrupt) {
            const std::lock_guard hold(mutex);
            if (runner != nullptr) {
                runner->interrupt();
            }
        }
        endedBeforeStart();
        return true;
    }

    void failWith(std::exception_ptr failure) {
        if (result->fail(std::move(failure))) {
            endedBeforeStart();
        }
    }
};

FutureBindingTask::FutureBindingTask(Token, std::shared_ptr<Completion<jvm::Ref>> result,
                                     std::shared_ptr<Completion<bool>> termination, Mapper mapper,
                                     TaskExecutorPtr executor)
    : result_(std::move(result)),
      termination_(std::move(termination)),
      mapper_(std::move(mapper)),
      executor_(base::requirePresent(std::move(executor), "continuationExecutor")) {}

std::shared_ptr<FutureBindingTask> FutureBindingTask::create(const Starter& starter, Body body, Mapper mapper,
                                                             TaskExecutorPtr continuationExecutor) {
    auto computation = std::make_shared<Computation>();
    computation->body = std::move(body);
    computation->result = std::make_shared<Completion<jvm::Ref>>();
    computation->finished = std::make_shared<Completion<bool>>();
    auto task = std::make_shared<FutureBindingTask>(Token{}, computation->result, computation->finished,
                                                    std::move(mapper), std::move(continuationExecutor));
    task->computation_ = computation;
    // The two actions hold the computation and not the task, so pending work does not keep the
    // task alive.
    starter([computation] { computation->run(); },
            [computation](std::exception_ptr failure) { computation->failWith(std::move(failure)); });
    return task;
}

std::shared_ptr<FutureBindingTask> FutureBindingTask::fromCompletion(std::shared_ptr<Completion<jvm::Ref>> stage,
                                                                     Mapper mapper, TaskExecutorPtr continuationExecutor) {
    return std::make_shared<FutureBindingTask>(Token{}, base::requirePresent(std::move(stage), "stage"), nullptr,
                                               std::move(mapper), std::move(continuationExecutor));
}

FutureBindingTask::Starter FutureBindingTask::onNewThread() {
    // The failure handler goes unused: an exception from starting the thread leaves through
    // create(), and one from the body is caught in run().
    return [](HostAction computation, const FailureHandler&) {
        static_cast<void>(jvm::HostThread::startDetached(taskThreadName, std::move(computation)));
    };
}

FutureBindingTask::Starter FutureBindingTask::after(std::shared_ptr<Completion<ResultPtr>> prerequisite,
                                                    TaskExecutorPtr executor) {
    return [prerequisite = std::move(prerequisite), executor = std::move(executor)](HostAction computation,
                                                                                    FailureHandler failed) {
        // Runs whatever way the prerequisite ended, as its outcome is not looked at. If the
        // executor refuses the work, failed settles the result, which would otherwise stay
        // pending.
        prerequisite->whenComplete([executor, computation = std::move(computation),
                                    failed = std::move(failed)](const Completion<ResultPtr>&) {
            try {
                executor->execute(computation);
            } catch (const std::exception&) {
                failed(std::current_exception());
            }
        });
    };
}

std::shared_ptr<Completion<ResultPtr>> FutureBindingTask::completion() {
    bool subscribe = false;
    {
        const std::lock_guard hold(mutex_);
        // Only the first caller subscribes, so the mapper runs at most once however many callers
        // ask. The subscription is made after the lock is released, so a callback that runs at
        // once does not hold mutex_. Nothing is mapped until somebody calls this method.
        subscribe = !std::exchange(subscribed_, true);
    }
    if (subscribe) {
        result_->whenComplete([settled = settled_, mapper = mapper_](const Completion<jvm::Ref>& outcome) {
            switch (outcome.state()) {
                case Completion<jvm::Ref>::State::VALUE:
                    try {
                        settled->complete(mapper(outcome.value()));
                    } catch (...) {
                        settled->fail(std::current_exception());
                    }
                    return;
                case Completion<jvm::Ref>::State::CANCELLED: settled->cancel(); return;
                case Completion<jvm::Ref>::State::FAILED: settled->fail(unwrapTaskFailure(outcome.failure())); return;
                case Completion<jvm::Ref>::State::PENDING: return;  // subscribers run only once done
            }
        });
    }
    return settled_;
}

ResultPtr FutureBindingTask::await() {
    const auto settled = completion();
    try {
        settled->await();
    } catch (const execution::InterruptedError&) {
        // The interrupt is set again on this thread because it leaves here as another exception
        // type, and callers further up could otherwise miss it.
        execution::ThreadInterrupt::current()->interrupt();
        throw JarBindingInvocationException("Java task await was interrupted", std::current_exception());
    }
    switch (settled->state()) {
        case Completion<ResultPtr>::State::VALUE: return settled->value();
        case Completion<ResultPtr>::State::CANCELLED:
            throw JarBindingInvocationException("Java task was cancelled", settled->failure());
        case Completion<ResultPtr>::State::FAILED:
        case Completion<ResultPtr>::State::PENDING: break;
    }
    const std::exception_ptr failure = settled->failure();
    try {
        std::rethrow_exception(failure);
    } catch (const JarBindingCallbackException& carried) {
        // A failure raised by a called-back guest function continues as itself, without the
        // invocation wrapper.
        std::rethrow_exception(carried.failure());
    } catch (...) {
        throw JarBindingInvocationException("Java task completed exceptionally", failure);
    }
}

bool FutureBindingTask::cancel(bool interrupt) {
    if (computation_ != nullptr) {
        return computation_->cancel(interrupt);
    }
    return result_->cancel();
}

void FutureBindingTask::close() {
    if (!completed()) {
        static_cast<void>(cancel(true));
    }
}

// ---- the callback executor

void TaskCallbackExecutor::execute(HostAction action) {
    if (!callbacks_->dispatches()) {
        static_cast<void>(jvm::HostThread::startDetached(taskThreadName, std::move(action)));
        return;
    }
    bool ran = false;
    run_->tryEnter([&](execution::ExecutionState& state) {
        ran = state.callbacks().tryInvoke([&] { callbacks_->dispatch(state, action); });
    });
    if (!ran) {
        throw RejectedExecutionError(std::string("Vesk execution is closed"));
    }
}

void TaskCallbackExecutor::report(HostAction raise) {
    try {
        run_->enter([&](execution::ExecutionState& state) {
            state.callbacks().invoke([&] { callbacks_->report(state, raise); });
        });
    } catch (const base::StateError&) {
        // The run has closed: nobody is left to report to.
    }
}

// ---- the registration

TaskRegistration::TaskRegistration(std::shared_ptr<FutureBindingTask> task, RunLinkPtr run)
    : task_(base::requirePresent(std::move(task), "task")),
      run_(std::move(run)),
      executor_(std::dynamic_pointer_cast<TaskCallbackExecutor>(task_->continuationExecutor())) {}

void TaskRegistration::bind(HostAction releaseResource) {
    // Stored first, because finish() may run during this method, on the error path or when the
    // task is already done, and must find it.
    releaseResource_ = std::move(releaseResource);
    try {
        if (executor_ != nullptr) {
            run_->enter([&](execution::ExecutionState& state) { executor_->callbacks().registered(state); });
            registered_ = true;
        }
        // The subscriber holds a weak reference so that a long-running task does not keep the
        // registration alive. weak_from_this() needs a shared_ptr owner, so this could not be done
        // in the constructor.
        std::weak_ptr<TaskRegistration> self = weak_from_this();
        task_->completion()->whenComplete([self](const Completion<ResultPtr>& settled) {
            if (const auto registration = self.lock()) {
                registration->completed(settled);
            }
        });
    } catch (...) {
        // The caller gets this exception, so a failure of the task must not be reported as well.
        consumed_ = true;
        finish();
        throw;
    }
}

void TaskRegistration::completed(const Completion<ResultPtr>& settled) {
    finish();
    // Succeeded, or cancelled (by Vesk code or by the host): nothing to report.
    if (settled.state() != Completion<ResultPtr>::State::FAILED) {
        return;
    }
    if (consumed_ || executor_ == nullptr || !executor_->callbacks().reports()) {
        return;
    }
    std::weak_ptr<TaskRegistration> self = weak_from_this();
    try {
        executor_->execute([self] {
            const auto registration = self.lock();
            // The check before scheduling can be out of date, as await() may have claimed the
            // failure since. The exchange lets the report go ahead only if nobody has.
            if (registration == nullptr || registration->consumed_.exchange(true)) {
                return;
            }
            registration->executor_->report([task = registration->task_] { static_cast<void>(task->await()); });
        });
    } catch (const RejectedExecutionError&) {
        // The run has closed: the failure has nobody left to reach.
    }
}

void TaskRegistration::finish() {
    {
        const std::lock_guard hold(mutex_);
        // The lock covers the flag alone. task_->close() below can cancel the task and so lead
        // back to completed() and finish(); holding the mutex would then deadlock on the same
        // thread.
        if (std::exchange(finishing_, true)) {
            return;
        }
    }
    const auto action = [this](execution::ExecutionState* state) {
        task_->close();
        // A null state means the run was not entered: unregistering is skipped, while the task is
        // still closed and the resource released.
        if (state != nullptr && registered_ && executor_ != nullptr) {
            executor_->callbacks().unregistered(*state);
        }
        if (releaseResource_) {
            releaseResource_();
        }
    };
    bool ran = false;
    if (run_ != nullptr) {
        run_->tryEnter([&](execution::ExecutionState& state) {
            ran = state.callbacks().tryInvoke([&] { action(&state); });
        });
    }
    if (!ran) {
        action(nullptr);  // the run has closed: no Vesk code runs
    }
}

ResultPtr TaskRegistration::await() {
    consumed_ = true;
    ResultPtr result;
    try {
        result = task_->await();
    } catch (...) {
        // An interrupted wait can leave the task running; the registration then stays until the
        // task settles.
        if (task_->completed()) {
            finish();
        }
        throw;
    }
    if (task_->completed()) {
        finish();
    }
    return result;
}

void TaskRegistration::close() {
    consumed_ = true;
    finish();
}

bool TaskRegistration::cancel(bool interrupt) {
    consumed_ = true;
    const bool cancelled = task_->cancel(interrupt);
    if (task_->completed()) {
        finish();
    }
    return cancelled;
}

std::shared_ptr<Completion<ResultPtr>> TaskRegistration::completion() {
    // Whoever takes the completion also takes over its failure, so nothing is reported.
    consumed_ = true;
    return task_->completion();
}

}  // namespace vesk::bridge
