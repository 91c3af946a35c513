/*
 * Turns the task and completion intrinsics into operations on host tasks. An operation takes the
 * execution state and the guest values from its call, finds the registration or completion source
 * behind an existing value, and hands a new task to `taskValue`, which ties it to its guest value
 * and owner. The work of started and continued tasks runs under the run's lock, so an operation
 * that blocks has to lend that lock out. The operations share one `TaskOperations`, hence one
 * table of runs, and `registerTaskIntrinsics` pairs them with their ids through a table of plain
 * function pointers.
 */
#include "truffle/tasks/task_intrinsics.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "execution/resource_scope.hpp"
#include "execution/thread_interrupt.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/tasks/task_guest_values.hpp"
#include "truffle/tasks/task_registration.hpp"
#include "truffle/tasks/task_runs.hpp"
#include "truffle/tasks/task_values.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/scoped_resource.hpp"

namespace vesk::truffle::tasks {
namespace {

using abi::IntrinsicId;
using execution::ExecutionState;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

// Neither a cancellation nor an interrupt wakes the wait, so this is about the longest either goes
// unnoticed.
constexpr auto pollInterval = std::chrono::milliseconds(10);

// The type of the value an intrinsic makes: the call's result type without
// its nullability (`TASK_TERMINATION` answers `Task<Unit>?`, and a field of
// type `Any` holds only non-null values).
RuntimeValues::RuntimeType madeType(const IntrinsicCall& call) {
    const RuntimeValues::RuntimeType type = IntrinsicOperands::callType(call);
    if (!type->is<core::CoreType::Declared>() || !type->isNullable()) {
        return type;
    }
    const auto& declared = type->as<core::CoreType::Declared>();
    return RuntimeValues::RuntimeType::of(core::CoreType::Declared::make(
        declared.constructor(), declared.arguments(), declared.category(), core::CoreNullability::NON_NULL));
}

// The work closure's value; a work that yields none fails with "value".
HostTask::Work guestWork(ExecutionState& state, Value work) {
    // Checked while the task is being made, so that a value that is no closure fails the caller at
    // once instead of failing later inside the task.
    static_cast<void>(requireClosure(work));
    // Holds the state by reference, so the work must not outlive the run; this is why
    // `TaskRun::close` waits for the task threads.
    return [&state, work = std::move(work)] {
        Value result = call(state, work);
        if (result.isEmpty()) {
            throw base::MissingValueError(std::string("value"));
        }
        return result;
    };
}

// The work runs under the run's lock and settles its task before giving the
// lock up, so that the completion callbacks (releasing the task, starting
// continuations) run in the same turn instead of queueing for the lock again.
// A task cancelled while it waited for the lock never starts. A started task
// waits in the lock's line without a thread (`TaskThreads::startInLine`).
HostTask::Gate runLock(ExecutionState& state) {
    return [&state](const std::function<void()>& body) { state.callbacks().invoke(body); };
}

// Waits, with the run's lock lent out, until `future` is settled: woken by
// the settlement, and looking every 10 ms at the context's cancellation
// (which ends the wait as an interruption) and at the thread's interrupt flag
// (which it leaves set). An interrupted wait whose future is settled by then
// goes on.
void awaitSettled(ExecutionState& state, const HostFuture& future) {
    const std::function<bool()>& cancelled = state.context().cancellation();
    // The awaited task may still need the run's lock to do its work. Waiting with the lock held
    // would keep it from settling, so the wait goes through `hostCall`.
    state.callbacks().hostCall([&] {
        const auto interrupt = execution::ThreadInterrupt::current();
        // `waitFor` answers true once the future is settled. For one that settles after 25 ms, the
        // checks below run after about 10 and 20 ms, and the third wait ends early.
        while (!future.waitFor(pollInterval)) {
            if (cancelled && cancelled()) {
                throw execution::InterruptedError(std::string("task await cancelled"));
            }
            // `done` is asked again because the future may have settled since the wait timed out;
            // its outcome then wins over the interrupt.
            if (interrupt->isInterrupted() && !future.done()) {
                throw base::StateError(
                    std::string("Vesk callback wait was interrupted"),
                    std::make_exception_ptr(execution::InterruptedError(std::string("sleep interrupted"))));
            }
        }
    });
}

// ---- the operations

class TaskOperations {
public:
    TaskOperations() : runs_(std::make_shared<TaskRuns>()) {}

    Value start(const IntrinsicCall& call) const {
        ExecutionState& state = stateOf(call);
        // An absent callback is the guest null.
        const auto closureOrNone = [](const Value& value) { return asClosure(value) != nullptr ? value : Value(); };
        const TaskRun& run = runs_->of(state);
        // Arguments 1 to 4 are `dispatch`, `registered`, `released` and `unhandled`. The first and
        // the last are optional: they become empty values when they are no closure, which is what
        // `TaskCallbacks` tests for.
        auto callbacks = std::make_shared<TaskCallbacks>(state, run.threads(), closureOrNone(argument(call, 1)),
                                                         argument(call, 2), argument(call, 3),
                                                         closureOrNone(argument(call, 4)));
        // The last function starts the created task. If the line refuses the action, it fails the
        // task's future, since otherwise someone awaiting the task would wait for an outcome that
        // never comes.
        const auto task = HostTask::create(guestWork(state, argument(call, 0)), runLock(state), std::move(callbacks),
                                           [&state, threads = run.threads()](const std::shared_ptr<HostTask>& created) {
                                               threads->startInLine(
                                                   state.callbacks(), [created] { created->run(); },
                                                   [created](const std::exception_ptr& failure) {
                                                       created->future()->fail(failure);
                                                   });
                                           });
        return taskValue(state, madeType(call), task, "Vesk Task");
    }

    Value continueWith(const IntrinsicCall& call) const {
        ExecutionState& state = stateOf(call);
        TaskRegistration& antecedent = registrationOf(argument(call, 0));
        // Whoever continues a task takes over its outcome, so a failure of the antecedent no
        // longer counts as unobserved.
        antecedent.observe();
        const std::shared_ptr<HostTask> before = antecedent.task();
        // The continuation takes the antecedent's executor. When that is a `TaskCallbacks`,
        // `taskValue` finds it again, and the continuation gets the same owner and the same
        // `unhandled`.
        const auto task = HostTask::create(
            guestWork(state, argument(call, 1)), runLock(state), before->executor(),
            [before](const std::shared_ptr<HostTask>& created) {
                // Runs on any outcome of the antecedent, failure and cancellation included. The
                // weak pointer means that this callback does not keep a dropped continuation
                // alive; if it is gone, there is nothing to run.
                before->future()->whenDone([before, weak = std::weak_ptr<HostTask>(created)] {
                    const auto next = weak.lock();
                    if (next == nullptr) {
                        return;
                    }
                    try {
                        before->executor()->execute([next] { next->run(); });
                    } catch (...) {
                        // The executor can throw, for example once the run has ended. The failure
                        // goes into the continuation's own future, so that it settles and leaves
                        // no waiter hanging.
                        next->future()->fail(std::current_exception());
                    }
                });
            });
        return taskValue(state, madeType(call), task, "Vesk Task");
    }

    Value termination(const IntrinsicCall& call) const {
        ExecutionState& state = stateOf(call);
        // A task without a termination future answers the guest null, hence the nullable result
        // type.
        const HostFuturePtr& ended = registrationOf(argument(call, 0)).task()->termination();
        if (ended == nullptr) {
            return Value::null();
        }
        // The closure is called now, on the calling thread, so that the callback below just hands
        // over a finished value and runs no guest code.
        const Value completed = tasks::call(state, argument(call, 1));
        auto future = std::make_shared<HostFuture>();
        ended->whenDone([future, completed] { future->succeed(completed); });
        // A `ThreadExecutor` is no `TaskCallbacks`, so this task gets no owner callbacks and no
        // report of an unobserved failure.
        const auto task =
            HostTask::fromCompletion(std::move(future), std::make_shared<ThreadExecutor>(runs_->of(state).threads()));
        return taskValue(state, madeType(call), task, "Task termination");
    }

    Value await(const IntrinsicCall& call) const {
        ExecutionState& state = stateOf(call);
        TaskRegistration& registration = registrationOf(argument(call, 0));
        // Observed before the wait: a failure that comes while it waits is
        // this await's to report, not the executor's.
        registration.observe();
        try {
            awaitSettled(state, *registration.task()->future());
        } catch (const execution::InterruptedError& cancelled) {
            // Catching the interruption must not lose it: the thread's flag is set for code
            // further out before the guest gets an illegal-state failure. The `StateError` of an
            // interrupted thread is not caught here.
            execution::ThreadInterrupt::current()->interrupt();
            throwHostFailure(HostFailureKind::IllegalState, base::messageOf(cancelled), state, call.location);
        }
        return registration.await(call.location);
    }

    static Value cancel(const IntrinsicCall& call) {
        return Value::ofBoolean(registrationOf(argument(call, 0)).cancel());
    }

    // Just looks: unlike `await` and `cancel` it does not mark the task as observed, so a failure
    // can still reach `unhandled`.
    static Value completed(const IntrinsicCall& call) {
        return Value::ofBoolean(registrationOf(argument(call, 0)).task()->done());
    }

    // The task's completion as a host future (`TaskCompletionFuture`).
    static Value completionFuture(const IntrinsicCall& call) {
        TaskRegistration& registration = registrationOf(argument(call, 0));
        // From here on the failure belongs to whoever holds the host future, so `unhandled` need
        // not hear of it.
        registration.observe();
        return Value(RuntimeValues::OpaqueValue::make(IntrinsicOperands::callType(call),
                                                      std::make_shared<TaskCompletionFuture>(registration.task()),
                                                      u"Task completion future"));
    }

    static Value close(const IntrinsicCall& call) {
        registrationOf(argument(call, 0)).closeValue();
        return {};
    }

    Value completionCreate(const IntrinsicCall& call) const;
    Value completionTask(const IntrinsicCall& call) const;
    static Value completionSucceed(const IntrinsicCall& call);
    static Value completionFail(const IntrinsicCall& call);
    static Value completionClose(const IntrinsicCall& call);

private:
    std::shared_ptr<TaskRuns> runs_;
};

// ---- completion sources

// The host object of a `Completion`: its future; closing cancels it.
class CompletionSource final : public RuntimeValues::ScopedHost {
public:
    [[nodiscard]] const HostFuturePtr& future() const noexcept { return future_; }
    void close() override { future_->cancel(); }

private:
    const HostFuturePtr future_ = std::make_shared<HostFuture>();
};

Value TaskOperations::completionCreate(const IntrinsicCall& call) const {
    ExecutionState& state = stateOf(call);
    return registerValue(state, madeType(call), std::make_shared<CompletionSource>(),
                         "Completion")
        .value;
}

Value TaskOperations::completionTask(const IntrinsicCall& call) const {
    ExecutionState& state = stateOf(call);
    // Each call makes a new task over the source's one future, so two tasks made from the same
    // source settle together through one `succeed`, `fail` or close.
    const auto task = HostTask::fromCompletion(hostOf<CompletionSource>(argument(call, 0)).future(),
                                               std::make_shared<ThreadExecutor>(runs_->of(state).threads()));
    return taskValue(state, madeType(call), task, "Completion task");
}

Value TaskOperations::completionSucceed(const IntrinsicCall& call) {
    return Value::ofBoolean(
        hostOf<CompletionSource>(argument(call, 0)).future()->succeed(RuntimeValues::copy(argument(call, 1))));
}

Value TaskOperations::completionFail(const IntrinsicCall& call) {
    const Value& error = argument(call, 1);
    // Checked before the source is looked up, so a wrong argument leaves its future unsettled.
    // `CarriedException` turns the guest object into an exception that the future can store.
    if (RuntimeValues::asObject(error) == nullptr) {
        internalFailure("completion failure is not a Vesk object");
    }
    return Value::ofBoolean(
        hostOf<CompletionSource>(argument(call, 0)).future()->fail(std::make_exception_ptr(CarriedException(error))));
}

Value TaskOperations::completionClose(const IntrinsicCall& call) {
    // Closing goes through the resource's handle and not straight to `CompletionSource::close`, so
    // that the handle is closed along with the source.
    const auto* handle =
        dynamic_cast<const RuntimeValues::ScopedResource*>(resourceOf(argument(call, 0)).resource().get());
    if (handle == nullptr) {
        internalFailure("completion resource is of another kind");
    }
    try {
        handle->handle().close();
    } catch (const execution::ResourceCloseException& failed) {
        ExecutionState& state = stateOf(call);
        throw factoryOf(state).hostException(failed.cause() ? failed.cause() : std::current_exception(), state,
                                             call.location);
    }
    return {};
}

// One operation of the table: a member of the shared operations.
class TaskOperation final : public IntrinsicOperation {
public:
    using Body = Value (*)(const TaskOperations&, const IntrinsicCall&);
    TaskOperation(std::shared_ptr<const TaskOperations> operations, Body body)
        : operations_(std::move(operations)), body_(body) {}
    Value execute(const IntrinsicCall& call) const override { return body_(*operations_, call); }

private:
    const std::shared_ptr<const TaskOperations> operations_;
    const Body body_;
};

// Taking the member as a template argument gives each one a plain function of type `Body`, which a
// constexpr table can hold. `bound` is for the non-static members, `unbound` for the static ones,
// which ignore the shared object.
template <Value (TaskOperations::*member)(const IntrinsicCall&) const>
Value bound(const TaskOperations& operations, const IntrinsicCall& call) {
    return (operations.*member)(call);
}

template <Value (*function)(const IntrinsicCall&)>
Value unbound(const TaskOperations& operations, const IntrinsicCall& call) {
    static_cast<void>(operations);
    return function(call);
}

struct TaskBinding {
    IntrinsicId id;
    TaskOperation::Body body;
};

constexpr std::array bindings{
    TaskBinding{IntrinsicId::TASK_START, &bound<&TaskOperations::start>},
    TaskBinding{IntrinsicId::TASK_CONTINUE, &bound<&TaskOperations::continueWith>},
    TaskBinding{IntrinsicId::TASK_TERMINATION, &bound<&TaskOperations::termination>},
    TaskBinding{IntrinsicId::JAR_TASK_AWAIT, &bound<&TaskOperations::await>},
    TaskBinding{IntrinsicId::JAR_TASK_CANCEL, &unbound<&TaskOperations::cancel>},
    TaskBinding{IntrinsicId::JAR_TASK_COMPLETED, &unbound<&TaskOperations::completed>},
    TaskBinding{IntrinsicId::JAR_TASK_CLOSE, &unbound<&TaskOperations::close>},
    TaskBinding{IntrinsicId::TASK_JAVA_COMPLETION, &unbound<&TaskOperations::completionFuture>},
    TaskBinding{IntrinsicId::COMPLETION_CREATE, &bound<&TaskOperations::completionCreate>},
    TaskBinding{IntrinsicId::COMPLETION_TASK, &bound<&TaskOperations::completionTask>},
    TaskBinding{IntrinsicId::COMPLETION_SUCCEED, &unbound<&TaskOperations::completionSucceed>},
    TaskBinding{IntrinsicId::COMPLETION_FAIL, &unbound<&TaskOperations::completionFail>},
    TaskBinding{IntrinsicId::COMPLETION_CLOSE, &unbound<&TaskOperations::completionClose>},
};

}  // namespace

Value taskOverFuture(ExecutionState& state, RuntimeValues::RuntimeType taskType, HostFuturePtr future,
                     std::shared_ptr<ContinuationExecutor> executor, std::string name) {
    return taskValue(state, taskType, HostTask::fromCompletion(std::move(future), std::move(executor)),
                     std::move(name));
}

TaskCompletionFuture::TaskCompletionFuture(std::shared_ptr<HostTask> task)
    : task_(base::requirePresent(std::move(task), "task")) {
    // Captures the two futures and not `this`, because the task may settle after this object is
    // gone.
    task_->future()->whenDone([future = future_, settled = task_->future()] {
        switch (settled->outcome()) {
            case Outcome::Pending:
            case Outcome::Succeeded: future->succeed({}); return;
            case Outcome::Failed: future->fail(settled->failure()); return;
            case Outcome::Cancelled: future->cancel(); return;
        }
    });
}

bool TaskCompletionFuture::cancel() {
    if (future_->done()) {
        return future_->outcome() == Outcome::Cancelled;
    }
    // The task is asked first. When it can no longer be cancelled, the future is left to take the
    // task's real outcome.
    if (!task_->cancel()) {
        return false;
    }
    future_->cancel();  // already, through the task's settlement
    return true;
}

void registerTaskIntrinsics(IntrinsicRegistry& registry) {
    // One object serves every binding; a second one would bring a second table of runs, and a run
    // could then register its threads twice.
    const auto operations = std::make_shared<const TaskOperations>();
    for (const TaskBinding& binding : bindings) {
        registry.add(binding.id, std::make_shared<TaskOperation>(operations, binding.body));
    }
}

}  // namespace vesk::truffle::tasks
