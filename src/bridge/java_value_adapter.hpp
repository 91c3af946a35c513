#pragma once

#include <memory>
#include <condition_variable>
#include <mutex>
#include <span>

#include "bridge/jar_binding_runtime.hpp"
#include "core/core_type.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/nodes/host_application.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// Guest values to host values and back, for host calls and for host code
// calling guest functions.
namespace vesk::bridge {

// The run as host code reaches it from any thread: open from the run's
// registration until that registration closes (after the run's state has
// closed), when the run's state may go away. Host objects that outlive the
// run (callbacks, tasks) keep this link, never the state itself.
class RunLink {
public:
    explicit RunLink(execution::ExecutionState& state) noexcept : state_(&state) {}

    // Runs `action` with the state while the link is open; "Vesk execution is
    // closed" after. The link cannot close while an action runs; actions may
    // nest on one thread.
    template <typename Action>
    decltype(auto) enter(Action&& action) const {
        const Hold hold(*this);
        if (!hold.open()) {
            throwClosed();
        }
        return std::forward<Action>(action)(*state_);
    }
    // As `enter`, but a closed link gives false without running.
    template <typename Action>
    bool tryEnter(Action&& action) const {
        const Hold hold(*this);
        if (!hold.open()) {
            return false;
        }
        std::forward<Action>(action)(*state_);
        return true;
    }
    // Refuses new actions, then waits for those in progress.
    void close() noexcept;

    // Whether the link is the one of this run's state.
    [[nodiscard]] bool serves(const execution::ExecutionState& state) const noexcept { return state_ == &state; }

    [[noreturn]] static void throwClosed();

private:
    class Hold {
    public:
        explicit Hold(const RunLink& link);
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        [[nodiscard]] bool open() const noexcept { return open_; }

    private:
        const RunLink& link_;
        bool open_;
    };

    execution::ExecutionState* const state_;
    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    mutable int active_ = 0;
    bool closed_ = false;
};

using RunLinkPtr = std::shared_ptr<const RunLink>;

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

// A guest value among host arguments: containers and other values that host
// code carries without looking into. Its class is the host's root class.
class GuestValueObject final : public jvm::Object {
public:
    explicit GuestValueObject(truffle::RuntimeValues::Value value) : value_(std::move(value)) {}
    [[nodiscard]] const truffle::RuntimeValues::Value& value() const noexcept { return value_; }
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;

private:
    truffle::RuntimeValues::Value value_;
};

// A host object held by Vesk code (what opaque values wrap, and the host
// instance attached to a Vesk object). Host equality and hash are the
// object's own. An application object's state is the guest value it holds:
// host code holding the object holds its state.
class HostReference : public truffle::HostApplicationInstance {
public:
    explicit HostReference(jvm::Ref value) : value_(std::move(value)) {}
    [[nodiscard]] const jvm::Ref& value() const noexcept { return value_; }
    [[nodiscard]] bool hostEquals(const truffle::RuntimeValues::HostObject& other) const override;
    [[nodiscard]] std::int32_t hostHash() const override { return value_->hashCode(); }

    [[nodiscard]] bool heldByHost() const noexcept override;
    void traceGuestValues(truffle::RuntimeValues::ReferenceTracer& tracer) const override;
    void clearGuestValues() noexcept override;

private:
    jvm::Ref value_;
};

// A closable host object as the run's resource scope closes it.
class ClosableHostReference final : public HostReference, public execution::HostResource {
public:
    using HostReference::HostReference;
    void close() override;
};


// A guest closure handed to host code. It keeps the closure and the run's
// link, never the run's state, so host code may call it from any thread for
// as long as the run is open.
class GuestCallback final : public JarBindingCallback {
public:
    GuestCallback(truffle::RuntimeValues::Ref<truffle::RuntimeValues::ClosureValue> closure, RunLinkPtr run,
                  core::CoreTypePtr functionType);

    // Under the run's lock, taken from whatever thread calls: the closure with
    // one guest value per host argument; its answer as a host value. Failures
    // come out as `JarBindingCallbackException` (unwrapped by the runtime at
    // the end of the host call that led here).
    jvm::Ref invoke(const std::vector<ResultPtr>& arguments) override;
    [[nodiscard]] const void* functionIdentity() const noexcept override;
    // The closure, as host code that kept this object hands it back to Vesk.
    [[nodiscard]] truffle::RuntimeValues::Value closure() const noexcept { return closure_; }

private:
    truffle::RuntimeValues::Ref<truffle::RuntimeValues::ClosureValue> closure_;
    RunLinkPtr run_;
    core::CoreTypePtr functionType_;
};

namespace JavaValueAdapter {

// One guest value as a host value. `state` is the calling run's (class and
// enum values need its program: "JAR class argument type is unavailable",
// "JAR enum argument execution is unavailable" without); `run` its link, null
// when the runtime has none (closures then fail "JAR callback execution is
// unavailable"). A class value becomes the reference of the type it denotes,
// an enum value its enum's reference and variant.
[[nodiscard]] jvm::Ref jarArgument(const truffle::RuntimeValues::Value& value, const execution::ExecutionState* state,
                                   const RunLinkPtr& run);

// A classified host result as the guest value of `expected` (null: none).
// `receiver` is the call's first argument (empty when it has none). A host
// object that stands for a guest value gives that value; a closable one an
// owned guest resource registered with the run's resource scope; a borrowed
// one an opaque value owned by the receiver. A host class becomes a class
// value, a host enum constant the enum value of the type the expected one
// accepts.
[[nodiscard]] truffle::RuntimeValues::Value jarBindingValue(const core::CoreType* expected,
                                                             const JarBindingResult& result,
                                                             execution::ExecutionState& state,
                                                             const truffle::RuntimeValues::Value& receiver);

// A host scalar as the guest value of `expected`: none is the guest null; an
// Integer, Long, Float or Double expected takes a host number's value of that
// width, a CodePoint a host character or number, Any turns characters into
// code points and bytes and shorts into integers. A non-number where a number
// is required fails with the host's class-cast failure.
[[nodiscard]] truffle::RuntimeValues::Value scalarValue(const core::CoreType* expected, const jvm::Ref& value);

// The guest value a host object already stands for (a carried guest value, an
// application object's Vesk state), or the empty value.
[[nodiscard]] truffle::RuntimeValues::Value mappedGuest(const jvm::Ref& value);

// The guest form of a host value that needs no expected type: boxes and texts
// as guest scalars and strings, a carried guest value as itself.
[[nodiscard]] truffle::RuntimeValues::Value plainGuest(const jvm::Ref& value);

// The same type, not nullable.
[[nodiscard]] core::CoreTypePtr nonNullable(const core::CoreTypePtr& type);

}  // namespace JavaValueAdapter

}  // namespace vesk::bridge
