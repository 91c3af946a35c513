#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "execution/failure_text.hpp"
#include "execution/runtime_error_code.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {

class Node;
class FunctionRootNode;

// One guest call frame that a failure left on its way out: the frame's root
// and the node executing in it (the failing node in the innermost frame, the
// call made from it in the others; null when unknown).
struct GuestFrame {
    const FunctionRootNode* root;
    const Node* location;
};

// A failure of Vesk code with a runtime code, raised by the runtime's own
// checks ("division by zero"). Catch clauses never see it; every finally
// block on the way out runs.
class VeskGuestException : public base::Failure, public execution::NamedHostFailure {
public:
    // `location` is the node that failed, or null for a failure without one.
    VeskGuestException(execution::RuntimeErrorCode code, std::string message, const Node* location)
        : Failure(std::move(message)), code_(code), location_(location) {}

    [[nodiscard]] execution::RuntimeErrorCode code() const noexcept { return code_; }
    [[nodiscard]] const Node* location() const noexcept { return location_; }
    [[nodiscard]] std::string_view hostClassName() const noexcept override { return "vesk.truffle.VeskGuestException"; }
    // The guest frames the failure has left so far, innermost first.
    [[nodiscard]] const std::vector<GuestFrame>& guestStack() const noexcept { return guestStack_; }

    // Called by a function root as the failure leaves its frame: records the
    // frame and keeps `callSite` (the node of the caller's frame that made
    // the call) as the location of the next frame out.
    void leaveFrame(const FunctionRootNode& root, const Node* callSite) {
        guestStack_.push_back(GuestFrame{&root, guestStack_.empty() ? location_ : pendingSite_});
        pendingSite_ = callSite;
    }

private:
    execution::RuntimeErrorCode code_;
    const Node* location_;
    std::vector<GuestFrame> guestStack_;
    const Node* pendingSite_ = nullptr;
};

// A Vesk value thrown by Vesk code (or made by the value factory from a host
// failure); the only failure that catch clauses see. Its code is always
// UNCAUGHT_EXCEPTION; its message follows the thrown object's own rule.
class VeskThrownException final : public VeskGuestException {
public:
    // A value that is not a guest object is an internal failure.
    VeskThrownException(RuntimeValues::Value value, const Node* location);

    [[nodiscard]] const RuntimeValues::Value& value() const noexcept { return value_; }
    [[nodiscard]] std::string_view hostClassName() const noexcept override { return "vesk.truffle.VeskThrownException"; }

private:
    RuntimeValues::Value value_;
};

// The host failure of a non-null assertion on null; Vesk code sees it as a
// standard exception with its message.
class NullReferenceError final : public base::Failure, public execution::NamedHostFailure {
public:
    using Failure::Failure;
    [[nodiscard]] std::string_view hostClassName() const noexcept override { return "vesk.truffle.NullReferenceError"; }
};

// The host failures that reach Vesk code as thrown standard exceptions.
enum class HostFailureKind : std::uint8_t { NullReference, IllegalState };

// What the interpreter asks of the run's guest value factory: the thrown
// guest value built from a host failure. The factory implements it.
class HostFailureWrapping {
public:
    virtual ~HostFailureWrapping() = default;
    [[nodiscard]] virtual VeskThrownException wrap(HostFailureKind kind, const std::string& message,
                                                   execution::ExecutionState& state, const Node* location) const = 0;
};

// Raises what the run's value factory builds from the host failure; a factory
// that cannot build thrown values leaves a guest failure with the code
// UNCAUGHT_EXCEPTION and the same message (not catchable).
[[noreturn]] void throwHostFailure(HostFailureKind kind, const std::string& message, execution::ExecutionState& state,
                                   const Node* location);

// Raises the internal failure of a state that a type-checked program cannot
// reach (an operand of the wrong kind, a missing plan): a host state error.
[[noreturn]] void internalFailure(const std::string& message);

}  // namespace vesk::truffle
