/*
 * Ties a host task to its guest value, its owner and its resource handle. `taskValue` makes the
 * registration and binds it; from then on completion, an await of a done task, a successful cancel
 * or a close leads to `finish`, which acts once. `observed_` keeps a failure that guest code has
 * taken over from being reported. `TaskCallbacks` runs continuations and such reports through
 * `dispatch` or on a task thread. `mutex_` covers just the finished flag and is not held while
 * guest code is called.
 */
#include "truffle/tasks/task_registration.hpp"

#include <exception>
#include <utility>

#include "execution/execution_state.hpp"

namespace vesk::truffle::tasks {

using execution::ExecutionState;
using RuntimeValues::Value;

void TaskCallbacks::execute(std::function<void()> action) {
    if (dispatch_.isEmpty()) {
        threads_->start(std::move(action));
        return;
    }
    const bool ran = state_.callbacks().tryInvoke([&] {
        const Value function =
            hostFunction([this, action = std::move(action)]() mutable { runDispatched(std::move(action)); });
        static_cast<void>(call(state_, dispatch_, {&function, 1}));
    });
    if (!ran) {
        throw RejectedExecutionError(std::string("Vesk execution is closed"));
    }
}

void TaskCallbacks::runDispatched(std::function<void()> action) const {
    // When A settles B and B settles C, B is queued while A runs and C while B runs, and each is
    // popped after the one before has returned; the depth stays at one.
    if (const auto* const running = pending_.get(); running != nullptr) {
        (*running)->push_back(std::move(action));
        return;
    }
    Pending pending;
    const execution::ThreadLocalSlot<Pending*>::Binding binding(pending_, &pending);
    // Drains what the actions queue even when the first fails, then lets
    // that failure go on to its `dispatch`.
    std::exception_ptr failure;
    try {
        action();
    } catch (...) {
        failure = std::current_exception();
    }
    while (!pending.empty()) {
        const std::function<void()> next = std::move(pending.front());
        pending.pop_front();
        try {
            next();
        } catch (...) {  // NOLINT(bugprone-empty-catch): a task's action settles its own outcome
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TaskCallbacks::report(std::function<void()> failing) {
    state_.callbacks().invoke([&] {
        const Value function = hostFunction(std::move(failing));
        static_cast<void>(call(state_, unhandled_, {&function, 1}));
    });
}

void TaskRegistration::bind(const Registered& registered) {
    value_ = registered.value;
    handle_ = registered.handle;
    if (callbacks_ != nullptr) {
        try {
            callbacks_->registered(value_);
        } catch (...) {
            // An owner whose `registered` threw is not told of a release, as `registered_` is
            // still false; unfinished work is cancelled, and a failure counts as observed.
            observe();
            finish();
            throw;
        }
        registered_ = true;
    }
    // Followed only now, so that a completion finds `registered_` set and tells the owner of the
    // release.
    task_->future()->whenDone([self = shared_from_this()] { self->completed(); });
}

Value TaskRegistration::await(const Node* location) {
    observe();
    if (task_->done()) {
        finish();
    }
    const HostFuture& future = *task_->future();
    if (future.outcome() == Outcome::Succeeded) {
        return future.result();
    }
    throwFailure(state_, future.failure(), location);
}

bool TaskRegistration::cancel() {
    observe();
    const bool cancelled = task_->cancel();
    if (task_->done()) {
        finish();
    }
    return cancelled;
}

void TaskRegistration::closeValue() {
    observe();
    try {
        finish();
    } catch (...) {
        // `finish` closes the handle as its last step, which a throwing `released` skips.
        closeHandle();
        throw;
    }
    closeHandle();
}

void TaskRegistration::close() {
    // Set before `finish`, whose `closeHandle` would otherwise call back into the handle that is
    // closing.
    closingHandle_.store(true, std::memory_order_release);
    observe();
    finish();
}

void TaskRegistration::closeHandle() {
    if (!closingHandle_.load(std::memory_order_acquire) && handle_ != nullptr) {
        handle_->closedExternally();
    }
}

void TaskRegistration::completed() {
    finish();
    if (task_->future()->outcome() == Outcome::Failed && callbacks_ != nullptr && callbacks_->handlesUnhandled() &&
        !observed_.load(std::memory_order_acquire)) {
        callbacks_->execute([self = shared_from_this()] { self->reportUnobserved(); });
    }
}

void TaskRegistration::reportUnobserved() {
    // Asked again, since guest code may have observed the task after the report was queued; the
    // exchange also lets at most one report through.
    if (observed_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    callbacks_->report([this] { throwFailure(state_, task_->future()->failure(), nullptr); });
}

void TaskRegistration::finish() {
    {
        // The lock is dropped before anything is called: cancelling the task can settle it and
        // bring `completed` back into `finish` on this thread.
        const std::lock_guard guard(mutex_);
        if (finished_) {
            return;
        }
        finished_ = true;
    }
    const Value value = std::exchange(value_, Value());  // the value held the registration: no cycle stays
    const bool ran = state_.callbacks().tryInvoke([&] {
        if (!task_->done()) {
            task_->cancel();
        }
        if (registered_) {
            callbacks_->released(value);
        }
    });
    // The run has ended, so the owner is not told, but unfinished work is still cancelled.
    if (!ran && !task_->done()) {
        task_->cancel();
    }
    closeHandle();
}

Value taskValue(ExecutionState& state, RuntimeValues::RuntimeType type, const std::shared_ptr<HostTask>& task,
                std::string name) {
    auto registration = std::make_shared<TaskRegistration>(
        state, task, std::dynamic_pointer_cast<TaskCallbacks>(task->executor()));
    const Registered registered = registerValue(state, type, registration, std::move(name));
    registration->bind(registered);
    return registered.value;
}

}  // namespace vesk::truffle::tasks
