#pragma once

#include <cstdint>
#include <string>

#include "base/failure.hpp"
#include "execution/runtime_error_code.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {

class Node;

// A failure of Vesk code with a runtime code, raised by the runtime's own
// checks ("division by zero"). Catch clauses never see it; every finally
// block on the way out runs.
class VeskGuestException : public base::Failure {
public:
    // `location` is the node that failed, or null for a failure without one.
    VeskGuestException(execution::RuntimeErrorCode code, std::string message, const Node* location)
        : Failure(std::move(message)), code_(code), location_(location) {}

    [[nodiscard]] execution::RuntimeErrorCode code() const noexcept { return code_; }
    [[nodiscard]] const Node* location() const noexcept { return location_; }

private:
    execution::RuntimeErrorCode code_;
    const Node* location_;
};

// A Vesk value thrown by Vesk code (or made by the value factory from a host
// failure); the only failure that catch clauses see. Its code is always
// UNCAUGHT_EXCEPTION; its message follows the thrown object's own rule.
class VeskThrownException final : public VeskGuestException {
public:
    // A value that is not a guest object is an internal failure.
    VeskThrownException(RuntimeValues::Value value, const Node* location);

    [[nodiscard]] const RuntimeValues::Value& value() const noexcept { return value_; }

private:
    RuntimeValues::Value value_;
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
