#include "bridge/host_call_intrinsics.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <mutex>
#include <optional>
#include <span>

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
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/scoped_resource.hpp"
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

// Whether the host value a guest value of `kind` became may stand for a
// guest value: the null, scalars and texts become none, boxes and host
// strings, which never do.
bool mayStandForGuestValue(ValueKind kind) noexcept {
    return truffle::RuntimeValues::isHeapKind(kind) && kind != ValueKind::String;
}

// After the call: each host object among the arguments that stands for a
// guest value refreshes it (host code may have changed its fields).
// `guests` are the guest values the arguments were made of, in order.
void synchronizeJarArguments(JvmJarBindingRuntime& runtime, std::span<const Value> guests,
                             const std::vector<jvm::Ref>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const jvm::Ref& argument = arguments[i];
        if (mayStandForGuestValue(guests[i].kind()) && argument != nullptr &&
            JavaApplicationState::isApplicationObject(*argument)) {
            static_cast<void>(runtime.bridge().fromJava(runtime.applicationClassLoader().get(), argument));
        }
    }
}

// The run's handle of a guest resource receiver, or null.
const truffle::RuntimeValues::ScopedResource* managedReceiver(const Value& receiver) {
    if (receiver.kind() != ValueKind::OpaqueResource) {
        return nullptr;
    }
    return dynamic_cast<const truffle::RuntimeValues::ScopedResource*>(
        receiver.as<truffle::RuntimeValues::OpaqueResource>().resource().get());
}

// The close of a guest resource: the run's handle closes the host object
// once; the host member is not called.
ResultPtr closeResource(const truffle::RuntimeValues::ScopedResource& resource) {
    try {
        resource.handle().close();
    } catch (const execution::ResourceCloseException& failure) {
        throw JarBindingInvocationException("Java resource close failed", failure.cause());
    } catch (const base::StateError&) {
        throw JarBindingInvocationException("Java resource close failed", std::current_exception());
    }
    return JarBindingResult::ResourceClosed::INSTANCE();
}

// A call's result, which the runtime must give.
ResultPtr presentResult(ResultPtr result) {
    if (result == nullptr) {
        throw jvm::castFailure("null", "vesk.bridge.JarBindingResult");
    }
    return result;
}

// A call on the calling thread with the run's lock lent out.
template <typename Invoke>
ResultPtr lentCall(execution::ExecutionState& state, Invoke&& invoke) {
    return presentResult(state.callbacks().hostCall(std::forward<Invoke>(invoke)));
}

using BoundCall = JvmJarBindingRuntime::BoundCall;

// The linked call a host call node keeps: the one its id names in the host
// runtime, found at the node's first call. The id value is kept with it, so
// the node knows its id by identity (a literal id is one string object for
// every call) and never compares or converts the text again; the runtime too,
// as the context holds it, so the node knows it without casting it.
struct SiteLink {
    Value id;
    std::shared_ptr<const BoundCall> call;
    JvmJarBindingRuntime* host;
};

// The host call operation of one call node.
class JarCallSite final : public truffle::IntrinsicOperation {
public:
    [[nodiscard]] Value execute(const truffle::IntrinsicCall& call) const override;

    // The node's linked call for this runtime and id, linked at the first
    // call; null when the node keeps none for them (another runtime or id
    // than the first, an unknown id, a closed runtime): such calls look
    // their id up.
    [[nodiscard]] const BoundCall* linked(JvmJarBindingRuntime& host, const Value& id) const {
        if (id.kind() != ValueKind::String) {
            return nullptr;
        }
        const SiteLink* link = link_.load(std::memory_order_acquire);
        if (link == nullptr) {
            link = linkFirst(host, id);
        }
        return link != nullptr && &link->id.as<truffle::RuntimeValues::StringValue>() ==
                                          &id.as<truffle::RuntimeValues::StringValue>() &&
                       link->call->linkedBy(host)
                   ? link->call.get()
                   : nullptr;
    }

    // The host runtime the node linked its call with, when the context's
    // runtime `given` is that one and still links the call; else null. A
    // runtime unlinks its calls before it goes, so another one at a reused
    // address is never taken for it.
    [[nodiscard]] JvmJarBindingRuntime* linkedHost(const execution::JarBindingRuntime* given) const noexcept {
        const SiteLink* link = link_.load(std::memory_order_acquire);
        return link != nullptr && static_cast<const execution::JarBindingRuntime*>(link->host) == given &&
                       link->call->linkedBy(*link->host)
                   ? link->host
                   : nullptr;
    }

    // The node's argument array, when no other call of the node uses it (a
    // nested or concurrent one); null then.
    [[nodiscard]] std::vector<jvm::Ref>* takeArguments() const noexcept {
        return argumentsInUse_.exchange(true, std::memory_order_acquire) ? nullptr : &arguments_;
    }
    // Gives the array back empty, its capacity kept.
    void giveBack(std::vector<jvm::Ref>& arguments) const noexcept {
        arguments.clear();
        argumentsInUse_.store(false, std::memory_order_release);
    }

private:
    // Several runs may share the program's nodes: the first link made stays.
    const SiteLink* linkFirst(JvmJarBindingRuntime& host, const Value& id) const {
        const std::lock_guard hold(linking_);
        if (owned_ == nullptr) {
            auto call = host.linkedCall(id.as<truffle::RuntimeValues::StringValue>().text());
            if (call == nullptr) {
                return nullptr;
            }
            owned_ = std::make_unique<const SiteLink>(SiteLink{id, std::move(call), &host});
            link_.store(owned_.get(), std::memory_order_release);
        }
        return owned_.get();
    }

    mutable std::mutex linking_;
    mutable std::unique_ptr<const SiteLink> owned_;
    mutable std::atomic<const SiteLink*> link_{nullptr};
    mutable std::atomic<bool> argumentsInUse_{false};
    mutable std::vector<jvm::Ref> arguments_;
};

// The host values of one call: in its node's array when that is free, so a
// call allocates none, else in an array of its own.
class CallArguments {
public:
    explicit CallArguments(const JarCallSite* site)
        : site_(site), shared_(site != nullptr ? site->takeArguments() : nullptr) {}
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    ~CallArguments() {
        if (shared_ != nullptr) {
            site_->giveBack(*shared_);
        }
    }
    [[nodiscard]] std::vector<jvm::Ref>& values() noexcept { return shared_ != nullptr ? *shared_ : own_; }

private:
    const JarCallSite* site_;
    std::vector<jvm::Ref>* shared_;
    std::vector<jvm::Ref> own_;
};

// Both host call intrinsics, as the registry holds them: every call node
// gets a `JarCallSite` of its own.
class JarInvoke final : public truffle::IntrinsicOperation {
public:
    [[nodiscard]] Value execute(const truffle::IntrinsicCall& call) const override;
    [[nodiscard]] truffle::IntrinsicOperationPtr forSite() const override {
        return std::make_shared<const JarCallSite>();
    }
};

// The runtime of a host call: the context's, or the placeholder without one.
// The context holds it for the call; only a call that keeps it (one on a
// thread of its own) shares it. A node that linked its call with the
// context's runtime knows it already; other calls find out by its type.
class CallRuntime {
public:
    CallRuntime(const std::shared_ptr<execution::JarBindingRuntime>& given, const JarCallSite* site)
        : given_(given), host_(site != nullptr ? site->linkedHost(given.get()) : nullptr) {
        if (host_ != nullptr) [[likely]] {
            bound_ = host_;
            return;
        }
        bound_ = dynamic_cast<JarBindingRuntime*>(given.get());
        placeholder_ = bound_ == nullptr ? JarBindingRuntime::placeholder() : nullptr;
        host_ = dynamic_cast<JvmJarBindingRuntime*>(bound_);
    }

    [[nodiscard]] JarBindingRuntime* operator->() const noexcept {
        return bound_ != nullptr ? bound_ : placeholder_.get();
    }
    [[nodiscard]] JvmJarBindingRuntime* host() const noexcept { return host_; }
    [[nodiscard]] std::shared_ptr<JarBindingRuntime> shared() const {
        return bound_ != nullptr ? std::shared_ptr<JarBindingRuntime>(given_, bound_) : placeholder_;
    }

private:
    const std::shared_ptr<execution::JarBindingRuntime>& given_;
    JvmJarBindingRuntime* host_;
    JarBindingRuntime* bound_ = nullptr;
    std::shared_ptr<JarBindingRuntime> placeholder_;
};

// The call of `id` by the runtime, on the thread `invokeJar` chooses. The host
// runtime's calls inside a borrowed execution run the node's linked call, or
// find a text id as it is, without converting it: the common path of every
// host call. A linked call that runs inline keeps the run's lock, unless it
// is given a guest function (which host code may call back).
ResultPtr runCall(const CallRuntime& runtime, execution::ExecutionState& state, const Value& id,
                  const std::vector<jvm::Ref>& arguments, const JarCallSite* site, bool functions) {
    JvmJarBindingRuntime* const host = runtime.host();
    if (host != nullptr && id.kind() == ValueKind::String && state.callbacks().isBorrowedExecution()) {
        if (const BoundCall* linked = site != nullptr ? site->linked(*host, id) : nullptr) {
            if (linked->call().runsInline() && !functions) {
                return presentResult(host->invoke(*linked, arguments));
            }
            return lentCall(state, [&] { return host->invoke(*linked, arguments); });
        }
        const std::u16string& text = id.as<truffle::RuntimeValues::StringValue>().text();
        return lentCall(state, [&] { return host->invoke(std::u16string_view(text), arguments); });
    }
    return invokeJar(runtime.shared(), host != nullptr, state, callIdOf(id), arguments);
}

Value jarInvoke(const truffle::IntrinsicCall& call, const JarCallSite* site) {
    execution::ExecutionState& state = *base::requirePresent(call.state, "state");
    const Value& id = truffle::IntrinsicOperands::argument(call, 0);
    const Value& receiver = truffle::IntrinsicOperands::argument(call, 1);
    const CallRuntime runtime(state.context().jarBindingRuntime(), site);
    JvmJarBindingRuntime* const host = runtime.host();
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
        CallArguments values(site);
        std::vector<jvm::Ref>& arguments = values.values();
        arguments.reserve(call.arguments.size());
        for (std::size_t i = 1; i < call.arguments.size(); ++i) {
            arguments.push_back(JavaValueAdapter::jarArgument(call.arguments[i], &state, run));
        }
        ResultPtr result;
        std::exception_ptr failure;
        try {
            const truffle::RuntimeValues::ScopedResource* resource = managedReceiver(receiver);
            result = resource != nullptr && runtime->closesResource(callIdOf(id))
                         ? closeResource(*resource)
                         : runCall(runtime, state, id, arguments, site, functions);
        } catch (...) {
            failure = std::current_exception();
        }
        if (host != nullptr) {
            synchronizeJarArguments(*host, call.arguments.subspan(1), arguments);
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

Value JarCallSite::execute(const truffle::IntrinsicCall& call) const { return jarInvoke(call, this); }

Value JarInvoke::execute(const truffle::IntrinsicCall& call) const { return jarInvoke(call, nullptr); }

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
    const auto running = runtime->bindingThreads().run([outcome, runtime, call, arguments, logs] {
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
        running->interrupt();
        throw;
    }
    return outcome->take();
}

void registerHostCallIntrinsics(truffle::IntrinsicRegistry& registry) {
    const auto operation = std::make_shared<const JarInvoke>();
    registry.add(abi::IntrinsicId::JAR_INVOKE, operation);
    registry.add(abi::IntrinsicId::JAR_INVOKE_VOID, operation);
}

}  // namespace vesk::bridge
