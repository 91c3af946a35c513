#include "bridge/host_call_intrinsics.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/call_logs.hpp"
#include "bridge/guest_throwable.hpp"
#include "bridge/host_types.hpp"
#include "bridge/java_application_state.hpp"
#include "bridge/java_value_adapter.hpp"
#include "bridge/jvm_jar_binding_runtime.hpp"
#include "execution/execution_state.hpp"
#include "execution/thread_interrupt.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/thread.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::bridge {
namespace {

using truffle::RuntimeValues::Value;
using truffle::RuntimeValues::ValueKind;

// Closes the host object of an owned reference result nobody will receive.
void closeUnclaimed(const ResultPtr& result) noexcept {
    if (result == nullptr || (result->kind() != JarBindingResult::Kind::REFERENCE &&
                              result->kind() != JarBindingResult::Kind::RESOURCE_REFERENCE)) {
        return;
    }
    const jvm::Ref& value = result->kind() == JarBindingResult::Kind::REFERENCE
                                ? result->as<JarBindingResult::Reference>().value()
                                : result->as<JarBindingResult::ResourceReference>().value();
    if (auto* closable = dynamic_cast<jvm::AutoCloseable*>(value.get())) {
        try {
            closable->close();
        } catch (...) {
            // Nobody is left to tell: the caller gave up on this call.
        }
    }
}

// The outcome of a host call on its own thread, shared by that thread and the
// waiting one.
class CallOutcome {
public:
    void complete(ResultPtr result) {
        ResultPtr unclaimed;
        {
            const std::lock_guard hold(mutex_);
            if (abandoned_) {
                unclaimed = std::move(result);
            } else {
                result_ = std::move(result);
            }
            done_ = true;
        }
        changed_.notify_all();
        closeUnclaimed(unclaimed);
    }
    void fail(std::exception_ptr failure) {
        {
            const std::lock_guard hold(mutex_);
            failure_ = std::move(failure);
            done_ = true;
        }
        changed_.notify_all();
    }
    // Waits for the end of the call, woken by it rather than polling for it.
    // An interrupt of the waiting thread (its flag stays set) ends the wait
    // with "Vesk callback wait was interrupted" unless the call is done.
    void awaitDone() {
        const auto interrupt = execution::ThreadInterrupt::current();
        std::unique_lock hold(mutex_);
        while (!done_) {
            if (interrupt->isInterrupted()) {
                throw base::StateError(std::string("Vesk callback wait was interrupted"),
                                       std::make_exception_ptr(execution::InterruptedError(std::string("sleep interrupted"))));
            }
            changed_.wait_for(hold, std::chrono::milliseconds(10));
        }
    }
    // The waiting thread gave up: a result already in, or still to come, is closed.
    void abandon() {
        ResultPtr unclaimed;
        {
            const std::lock_guard hold(mutex_);
            abandoned_ = true;
            unclaimed = std::move(result_);
        }
        closeUnclaimed(unclaimed);
    }
    // After `awaitDone`: the result, or the call's own failure rethrown.
    [[nodiscard]] ResultPtr take() {
        const std::lock_guard hold(mutex_);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (result_ == nullptr) {
            throw jvm::castFailure("null", "vesk.bridge.JarBindingResult");
        }
        return std::move(result_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool abandoned_ = false;
    ResultPtr result_;
    std::exception_ptr failure_;
};

bool hasCallback(const std::vector<jvm::Ref>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const jvm::Ref& argument) { return dynamic_cast<const JarBindingCallback*>(argument.get()); });
}

// A call id of none passes on and fails in the runtime's lookup.
std::optional<std::string> callIdOf(const Value& call) {
    if (call.kind() == ValueKind::String) {
        return base::utf16ToUtf8(call.as<truffle::RuntimeValues::StringValue>().text());
    }
    if (call.isEmpty() || call.isNull()) {
        return std::nullopt;
    }
    throw jvm::castFailure("a guest value", "java.lang.String");
}

// After the call: each host object among the arguments that stands for a
// guest value refreshes it (host code may have changed its fields).
void synchronizeJarArguments(JvmJarBindingRuntime& runtime, const std::vector<jvm::Ref>& arguments) {
    for (const jvm::Ref& argument : arguments) {
        if (argument != nullptr && JavaApplicationState::isApplicationObject(*argument)) {
            static_cast<void>(runtime.bridge().fromJava(runtime.applicationClassLoader().get(), argument));
        }
    }
}

// The run's handle of a guest resource receiver, or null.
const ManagedHostResource* managedReceiver(const Value& receiver) {
    if (receiver.kind() != ValueKind::OpaqueResource) {
        return nullptr;
    }
    return dynamic_cast<const ManagedHostResource*>(receiver.as<truffle::RuntimeValues::OpaqueResource>().resource().get());
}

// The close of a guest resource: the run's handle closes the host object
// once; the host member is not called.
ResultPtr closeResource(const ManagedHostResource& handle) {
    try {
        handle.managed().close();
    } catch (const execution::ResourceCloseException& failure) {
        throw JarBindingInvocationException("Java resource close failed", failure.cause());
    } catch (const base::StateError&) {
        throw JarBindingInvocationException("Java resource close failed", std::current_exception());
    }
    return JarBindingResult::ResourceClosed::INSTANCE();
}

// A run link made for one call when the run has none; closed when the call ends.
class CallScopedLink {
public:
    CallScopedLink(RunLinkPtr& run, execution::ExecutionState& state) {
        if (run == nullptr) {
            own_ = std::make_shared<RunLink>(state);
            run = own_;
        }
    }
    CallScopedLink(const CallScopedLink&) = delete;
    CallScopedLink& operator=(const CallScopedLink&) = delete;
    ~CallScopedLink() {
        if (own_ != nullptr) {
            own_->close();
        }
    }

private:
    std::shared_ptr<RunLink> own_;
};

// A call on the calling thread with the run's lock lent out.
template <typename Invoke>
ResultPtr lentCall(execution::ExecutionState& state, Invoke&& invoke) {
    ResultPtr result = state.callbacks().hostCall(std::forward<Invoke>(invoke));
    if (result == nullptr) {
        throw jvm::castFailure("null", "vesk.bridge.JarBindingResult");
    }
    return result;
}

// The call of `id` by the runtime, on the thread `invokeJar` chooses. The host
// runtime's calls inside a borrowed execution find a text id as it is, without
// converting it: the common path of every host call.
ResultPtr runCall(const std::shared_ptr<JarBindingRuntime>& runtime, JvmJarBindingRuntime* host,
                  execution::ExecutionState& state, const Value& id, const std::vector<jvm::Ref>& arguments) {
    if (host != nullptr && id.kind() == ValueKind::String && state.callbacks().isBorrowedExecution()) {
        const std::u16string& text = id.as<truffle::RuntimeValues::StringValue>().text();
        return lentCall(state, [&] { return host->invoke(std::u16string_view(text), arguments); });
    }
    return invokeJar(runtime, host != nullptr, state, callIdOf(id), arguments);
}

Value jarInvoke(const truffle::IntrinsicCall& call) {
    execution::ExecutionState& state = *base::requirePresent(call.state, "state");
    const Value& id = truffle::IntrinsicOperands::argument(call, 0);
    const Value& receiver = truffle::IntrinsicOperands::argument(call, 1);
    std::shared_ptr<JarBindingRuntime> runtime =
        std::dynamic_pointer_cast<JarBindingRuntime>(state.context().jarBindingRuntime());
    if (runtime == nullptr) {
        runtime = JarBindingRuntime::placeholder();
    }
    auto* host = dynamic_cast<JvmJarBindingRuntime*>(runtime.get());
    try {
        // Only guest functions need the run's link. Without a registered run
        // (no host runtime), they reach the run through a link of this call
        // alone, so the runtime gives its own answer.
        const bool functions = std::any_of(call.arguments.begin() + 1, call.arguments.end(),
                                           [](const Value& argument) { return argument.kind() == ValueKind::Closure; });
        RunLinkPtr run = functions && host != nullptr ? host->runLink(state) : nullptr;
        std::optional<CallScopedLink> scoped;
        if (functions) {
            scoped.emplace(run, state);
        }
        std::vector<jvm::Ref> arguments;
        arguments.reserve(call.arguments.size());
        for (std::size_t i = 1; i < call.arguments.size(); ++i) {
            arguments.push_back(JavaValueAdapter::jarArgument(call.arguments[i], &state, run));
        }
        ResultPtr result;
        std::exception_ptr failure;
        try {
            const ManagedHostResource* resource = managedReceiver(receiver);
            result = resource != nullptr && runtime->closesResource(callIdOf(id))
                         ? closeResource(*resource)
                         : runCall(runtime, host, state, id, arguments);
        } catch (...) {
            failure = std::current_exception();
        }
        if (host != nullptr) {
            synchronizeJarArguments(*host, arguments);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        return JavaValueAdapter::jarBindingValue(call.type, *result, state, receiver);
    } catch (const JarBindingInvocationException& failure) {
        throw HostTypes::valueFactory(state, "JAR host exception factory is unavailable").hostException(guestFailure(failure.failure()), state, call.location);
    } catch (const JarBindingRuntimeException& failure) {
        throw truffle::VeskGuestException(failure.code(), base::messageOf(failure), call.location);
    }
}

}  // namespace

ResultPtr invokeJar(const std::shared_ptr<JarBindingRuntime>& runtime, bool hostRuntime,
                    execution::ExecutionState& state, const std::optional<std::string>& call,
                    const std::vector<jvm::Ref>& arguments) {
    const bool needsThread = hostRuntime || hasCallback(arguments);
    if (!needsThread || state.callbacks().isBorrowedExecution()) {
        return lentCall(state, [&] { return runtime->invoke(call, arguments); });
    }
    const auto outcome = std::make_shared<CallOutcome>();
    // The call logs where the caller does, while the caller waits for it.
    const auto logs = std::make_shared<CallLogs>(logging::DependencyLogs::bound());
    const auto thread = jvm::HostThread::startDetached(bindingThreadName, [outcome, runtime, call, arguments, logs] {
        try {
            outcome->complete(logging::DependencyLogs::within(*logs, [&] { return runtime->invoke(call, arguments); }));
        } catch (...) {
            outcome->fail(std::current_exception());
        }
    });
    try {
        // As the run's callback wait, with the lock lent out: callbacks of
        // other threads run meanwhile, and so may the call's last records
        // before the caller's destination is let go.
        state.callbacks().hostCall([&outcome, &logs] {
            const struct Detach {
                CallLogs& logs;
                ~Detach() { logs.detach(); }
            } detach{*logs};
            outcome->awaitDone();
        });
    } catch (...) {
        outcome->abandon();
        thread->interrupt();
        throw;
    }
    return outcome->take();
}

void registerHostCallIntrinsics(truffle::IntrinsicRegistry& registry) {
    static constexpr truffle::IntrinsicBinding bindings[] = {
        {abi::IntrinsicId::JAR_INVOKE, jarInvoke},
        {abi::IntrinsicId::JAR_INVOKE_VOID, jarInvoke},
    };
    truffle::addIntrinsics(registry, bindings);
}

}  // namespace vesk::bridge
