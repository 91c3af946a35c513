#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "execution/resource_scope.hpp"
#include "execution/thread_interrupt.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/tasks/task_intrinsics.hpp"
#include "truffle/tasks/task_values.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::tasks {
namespace {

using abi::IntrinsicId;
using execution::ExecutionState;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

constexpr auto pollInterval = std::chrono::milliseconds(10);

// ---- guest values

ExecutionState& stateOf(const IntrinsicCall& call) {
    if (call.state == nullptr) {
        internalFailure("execution state is unavailable");
    }
    return *call.state;
}

const GuestValueFactory& factoryOf(ExecutionState& state) {
    const auto* factory = dynamic_cast<const GuestValueFactory*>(&state.values());
    if (factory == nullptr) {
        internalFailure("guest value factory is unavailable");
    }
    return *factory;
}

const RuntimeValues::ClosureValue& requireClosure(const Value& value) {
    const auto* closure = asClosure(value);
    if (closure == nullptr) {
        IntrinsicOperands::failUnavailable(RuntimeValues::ValueKind::Closure);
    }
    return *closure;
}

Value call(ExecutionState& state, const Value& closure, std::span<const Value> arguments = {}) {
    return RuntimeInvocation::invoke(state, requireClosure(closure), arguments);
}

// What a host-made function value runs.
class HostAction final : public CallTarget {
public:
    explicit HostAction(std::function<void()> action) : action_(std::move(action)) {}
    Value call(const CallArguments& arguments) const override {
        static_cast<void>(arguments);
        action_();
        return {};
    }
    [[nodiscard]] std::string toString() const override { return "TaskAction"; }

private:
    const std::function<void()> action_;
};

// A guest `Function<Void()>` whose call runs `action`.
Value hostFunction(std::function<void()> action) {
    static const core::CoreTypePtr type = core::CoreType::Function::make(
        core::CoreType::Special::make(core::CoreType::SpecialKind::VOID), {}, core::CoreNullability::NON_NULL);
    RuntimeValues::ClosureValue::Parts parts;
    parts.target = std::make_shared<HostAction>(std::move(action));
    parts.functionType = type;
    return Value(RuntimeValues::ClosureValue::make(std::move(parts)));
}

// The failure a completion source was failed with: the guest exception
// object, handed to the source's tasks as it is.
class CarriedException final : public base::Failure, public execution::NamedHostFailure {
public:
    explicit CarriedException(Value error) : error_(std::move(error)) {}
    [[nodiscard]] const Value& error() const noexcept { return error_; }
    [[nodiscard]] std::string_view hostClassName() const noexcept override {
        return "vesk.truffle.CarriedException";
    }

private:
    Value error_;
};

// Throws what Vesk code sees of a failed or cancelled task: the very object a
// completion source was failed with, else a new std.core `Exception` made
// from the failure (which stays attached to it).
[[noreturn]] void throwFailure(ExecutionState& state, const std::exception_ptr& failure, const Node* location) {
    try {
        std::rethrow_exception(failure);
    } catch (const CarriedException& carried) {
        throw VeskThrownException(carried.error(), location);
    } catch (...) {  // NOLINT(bugprone-empty-catch): every other failure is converted below
    }
    throw factoryOf(state).hostException(failure, state, location);
}

// ---- resource values

// The resource of a guest value: its handle in the run's scope.
class ScopedHandle final : public RuntimeValues::HostResource {
public:
    explicit ScopedHandle(std::shared_ptr<execution::ManagedResource> handle) : handle_(std::move(handle)) {}
    [[nodiscard]] RuntimeValues::HostObjectPtr hostValue() const override {
        return std::dynamic_pointer_cast<RuntimeValues::HostObject>(handle_->hostValue());
    }
    [[nodiscard]] execution::ManagedResource& handle() const noexcept { return *handle_; }

private:
    const std::shared_ptr<execution::ManagedResource> handle_;
};

// A host object that the run's scope owns and Vesk code holds.
class ScopedHost : public RuntimeValues::HostObject, public execution::HostResource {};

struct Registered {
    Value value;  // the std.concurrent object around the resource
    std::shared_ptr<execution::ManagedResource> handle;
};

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

// Registers `host` as resource `name` and wraps it in the object of `type`
// (a std.concurrent class whose one field is the resource value).
Registered registerValue(ExecutionState& state, RuntimeValues::RuntimeType type,
                         const std::shared_ptr<ScopedHost>& host, std::string name) {
    const auto handle = state.resources().registerResource(name, host);
    const Value resource(RuntimeValues::OpaqueResource::make(
        type, std::make_shared<ScopedHandle>(handle), base::utf8ToUtf16(name)));
    return Registered{factoryOf(state).construct(type.type(), state, {&resource, 1}), handle};
}

// The resource value a std.concurrent object holds (or the value itself when
// it is one).
const RuntimeValues::OpaqueResource& resourceOf(const Value& value) {
    if (value.kind() == RuntimeValues::ValueKind::OpaqueResource) {
        return value.as<RuntimeValues::OpaqueResource>();
    }
    if (const auto* object = RuntimeValues::asObject(value)) {
        const Value field = object->rawField();
        if (field.kind() == RuntimeValues::ValueKind::OpaqueResource) {
            return field.as<RuntimeValues::OpaqueResource>();
        }
    }
    throw base::StateError(std::string("JAR task resource host value is unavailable"));
}

template <typename Host>
Host& hostOf(const Value& value) {
    auto* host = dynamic_cast<Host*>(resourceOf(value).hostValue().get());
    if (host == nullptr) {
        internalFailure("task host object is of another kind");
    }
    return *host;
}

// ---- the run's task threads

class TaskRuns;

// What one run's tasks share: their threads. Registered in the run's scope
// before its first task, so the scope closes it after every task: it refuses
// new threads and waits, with the run's lock lent out, until the running ones
// have ended, so that none of them outlives the run's state.
class TaskRun final : public execution::HostResource {
public:
    TaskRun(ExecutionState& state, std::weak_ptr<TaskRuns> runs)
        : state_(state), runs_(std::move(runs)), threads_(TaskThreads::create()) {}

    [[nodiscard]] const std::shared_ptr<TaskThreads>& threads() const noexcept { return threads_; }
    void close() override;

private:
    ExecutionState& state_;
    const std::weak_ptr<TaskRuns> runs_;
    const std::shared_ptr<TaskThreads> threads_;
};

// The runs that have started tasks, by state.
class TaskRuns : public std::enable_shared_from_this<TaskRuns> {
public:
    TaskRun& of(ExecutionState& state) {
        const std::lock_guard guard(mutex_);
        const auto found = runs_.find(&state);
        if (found != runs_.end()) {
            return *found->second;
        }
        auto run = std::make_shared<TaskRun>(state, weak_from_this());
        static_cast<void>(state.resources().registerResource("Vesk task threads", run));
        return *runs_.emplace(&state, std::move(run)).first->second;
    }

    void forget(const ExecutionState& state) {
        const std::lock_guard guard(mutex_);
        runs_.erase(&state);
    }

private:
    std::mutex mutex_;
    std::unordered_map<const ExecutionState*, std::shared_ptr<TaskRun>> runs_;
};

void TaskRun::close() {
    threads_->close();
    if (const auto runs = runs_.lock()) {
        runs->forget(state_);
    }
    const auto drain = [this] {
        while (!threads_->idle()) {
            std::this_thread::sleep_for(pollInterval);
        }
    };
    if (state_.callbacks().heldByCurrentThread()) {
        state_.callbacks().hostCall(drain);
    } else {
        drain();
    }
}

// ---- callbacks

// The callbacks of a task started by `TASK_START`, shared by its
// continuations: where continuations run (through `dispatch` when given, else
// on a new task thread), who owns the task (`registered`, `released`) and
// who hears of a failure nobody observed (`unhandled`).
class TaskCallbacks final : public ContinuationExecutor {
public:
    TaskCallbacks(ExecutionState& state, std::shared_ptr<TaskThreads> threads, Value dispatch, Value registered,
                  Value released, Value unhandled)
        : state_(state),
          threads_(std::move(threads)),
          dispatch_(std::move(dispatch)),
          registered_(std::move(registered)),
          released_(std::move(released)),
          unhandled_(std::move(unhandled)) {}

    void execute(std::function<void()> action) override {
        if (dispatch_.isEmpty()) {
            threads_->start(std::move(action));
            return;
        }
        const bool ran = state_.callbacks().tryInvoke([&] {
            const Value function = hostFunction(std::move(action));
            static_cast<void>(call(state_, dispatch_, {&function, 1}));
        });
        if (!ran) {
            throw RejectedExecutionError(std::string("Vesk execution is closed"));
        }
    }

    [[nodiscard]] bool handlesUnhandled() const noexcept { return !unhandled_.isEmpty(); }

    // Hands `unhandled` a function that throws the failure.
    void report(std::function<void()> failing) {
        state_.callbacks().invoke([&] {
            const Value function = hostFunction(std::move(failing));
            static_cast<void>(call(state_, unhandled_, {&function, 1}));
        });
    }

    void registered(const Value& task) { static_cast<void>(call(state_, registered_, {&task, 1})); }
    void released(const Value& task) { static_cast<void>(call(state_, released_, {&task, 1})); }

private:
    ExecutionState& state_;
    const std::shared_ptr<TaskThreads> threads_;
    const Value dispatch_;  // empty when absent
    const Value registered_;
    const Value released_;
    const Value unhandled_;  // empty when absent
};

// ---- registrations

// The host object of a task value: the host task, the callbacks it was
// started with, and whether it has been registered with its owner, finished
// (released and its handle closed, once) and observed by Vesk code.
class TaskRegistration final : public ScopedHost, public std::enable_shared_from_this<TaskRegistration> {
public:
    TaskRegistration(ExecutionState& state, std::shared_ptr<HostTask> task, std::shared_ptr<TaskCallbacks> callbacks)
        : state_(state), task_(std::move(task)), callbacks_(std::move(callbacks)) {}

    [[nodiscard]] const std::shared_ptr<HostTask>& task() const noexcept { return task_; }
    void observe() noexcept { observed_.store(true, std::memory_order_release); }

    // Registers the task with its owner and follows its completion.
    void bind(const Registered& registered) {
        value_ = registered.value;
        handle_ = registered.handle;
        if (callbacks_ != nullptr) {
            try {
                callbacks_->registered(value_);
            } catch (...) {
                observe();
                finish();
                throw;
            }
            registered_ = true;
        }
        task_->future()->whenDone([self = shared_from_this()] { self->completed(); });
    }

    // Takes the outcome of a done task; the run's lock is held.
    [[nodiscard]] Value await(const Node* location) {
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

    [[nodiscard]] bool cancel() {
        observe();
        const bool cancelled = task_->cancel();
        if (task_->done()) {
            finish();
        }
        return cancelled;
    }

    // Closing through the task value.
    void closeValue() {
        observe();
        try {
            finish();
        } catch (...) {
            closeHandle();
            throw;
        }
        closeHandle();
    }

    // Closing through the handle (the run's end): the handle closes itself.
    void close() override {
        closingHandle_.store(true, std::memory_order_release);
        observe();
        finish();
    }

private:
    void closeHandle() {
        if (!closingHandle_.load(std::memory_order_acquire) && handle_ != nullptr) {
            handle_->closedExternally();
        }
    }

    void completed() {
        finish();
        if (task_->future()->outcome() == Outcome::Failed && callbacks_ != nullptr && callbacks_->handlesUnhandled() &&
            !observed_.load(std::memory_order_acquire)) {
            callbacks_->execute([self = shared_from_this()] { self->reportUnobserved(); });
        }
    }

    void reportUnobserved() {
        if (observed_.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        callbacks_->report([this] { throwFailure(state_, task_->future()->failure(), nullptr); });
    }

    // Once: cancels unfinished work, tells the owner, and closes the handle.
    void finish() {
        {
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
        if (!ran && !task_->done()) {
            task_->cancel();
        }
        closeHandle();
    }

    ExecutionState& state_;
    const std::shared_ptr<HostTask> task_;
    const std::shared_ptr<TaskCallbacks> callbacks_;  // null for tasks without
    Value value_;  // until finished
    std::shared_ptr<execution::ManagedResource> handle_;
    bool registered_ = false;
    std::mutex mutex_;
    bool finished_ = false;
    std::atomic<bool> observed_{false};
    std::atomic<bool> closingHandle_{false};
};

// The shared tail of every task made here: registration, resource, binding.
Value taskValue(ExecutionState& state, RuntimeValues::RuntimeType type, const std::shared_ptr<HostTask>& task,
                std::string name) {
    auto registration = std::make_shared<TaskRegistration>(
        state, task, std::dynamic_pointer_cast<TaskCallbacks>(task->executor()));
    const Registered registered = registerValue(state, type, registration, std::move(name));
    registration->bind(registered);
    return registered.value;
}

TaskRegistration& registrationOf(const Value& task) { return hostOf<TaskRegistration>(task); }

// The work closure's value; a work that yields none fails with "value".
HostTask::Work guestWork(ExecutionState& state, Value work) {
    static_cast<void>(requireClosure(work));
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
// A task cancelled while its thread waited for the lock never starts.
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
    state.callbacks().hostCall([&] {
        const auto interrupt = execution::ThreadInterrupt::current();
        while (!future.waitFor(pollInterval)) {
            if (cancelled && cancelled()) {
                throw execution::InterruptedError(std::string("task await cancelled"));
            }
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
        auto callbacks = std::make_shared<TaskCallbacks>(state, run.threads(), closureOrNone(argument(call, 1)),
                                                         argument(call, 2), argument(call, 3),
                                                         closureOrNone(argument(call, 4)));
        const auto task = HostTask::create(guestWork(state, argument(call, 0)), runLock(state), std::move(callbacks),
                                           [threads = run.threads()](const std::shared_ptr<HostTask>& created) {
                                               threads->start([created] { created->run(); });
                                           });
        return taskValue(state, madeType(call), task, "Vesk Task");
    }

    Value continueWith(const IntrinsicCall& call) const {
        ExecutionState& state = stateOf(call);
        TaskRegistration& antecedent = registrationOf(argument(call, 0));
        antecedent.observe();
        const std::shared_ptr<HostTask> before = antecedent.task();
        const auto task = HostTask::create(
            guestWork(state, argument(call, 1)), runLock(state), before->executor(),
            [before](const std::shared_ptr<HostTask>& created) {
                before->future()->whenDone([before, weak = std::weak_ptr<HostTask>(created)] {
                    const auto next = weak.lock();
                    if (next == nullptr) {
                        return;
                    }
                    try {
                        before->executor()->execute([next] { next->run(); });
                    } catch (...) {
                        next->future()->fail(std::current_exception());
                    }
                });
            });
        return taskValue(state, madeType(call), task, "Vesk Task");
    }

    Value termination(const IntrinsicCall& call) const {
        ExecutionState& state = stateOf(call);
        const HostFuturePtr& ended = registrationOf(argument(call, 0)).task()->termination();
        if (ended == nullptr) {
            return Value::null();
        }
        const Value completed = tasks::call(state, argument(call, 1));
        auto future = std::make_shared<HostFuture>();
        ended->whenDone([future, completed] { future->succeed(completed); });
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
            execution::ThreadInterrupt::current()->interrupt();
            throwHostFailure(HostFailureKind::IllegalState, base::messageOf(cancelled), state, call.location);
        }
        return registration.await(call.location);
    }

    static Value cancel(const IntrinsicCall& call) {
        return Value::ofBoolean(registrationOf(argument(call, 0)).cancel());
    }

    static Value completed(const IntrinsicCall& call) {
        return Value::ofBoolean(registrationOf(argument(call, 0)).task()->done());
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
class CompletionSource final : public ScopedHost {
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
    if (RuntimeValues::asObject(error) == nullptr) {
        internalFailure("completion failure is not a Vesk object");
    }
    return Value::ofBoolean(
        hostOf<CompletionSource>(argument(call, 0)).future()->fail(std::make_exception_ptr(CarriedException(error))));
}

Value TaskOperations::completionClose(const IntrinsicCall& call) {
    const auto* handle = dynamic_cast<const ScopedHandle*>(resourceOf(argument(call, 0)).resource().get());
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

void registerTaskIntrinsics(IntrinsicRegistry& registry) {
    const auto operations = std::make_shared<const TaskOperations>();
    for (const TaskBinding& binding : bindings) {
        registry.add(binding.id, std::make_shared<TaskOperation>(operations, binding.body));
    }
}

}  // namespace vesk::truffle::tasks
