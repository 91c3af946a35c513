#pragma once

namespace vesk::execution {
class ExecutionState;
}

// The per-thread slot holding the execution state that is current on the
// thread, for value operations that have no frame at hand. Every function
// root activation and every entry from host code enters a scope; scopes nest
// and restore what was current before, failures included.
namespace vesk::truffle::RuntimeValueExecution {

namespace detail {
extern constinit thread_local execution::ExecutionState* currentState;
}

// The current state, or null.
[[nodiscard]] inline execution::ExecutionState* current() noexcept { return detail::currentState; }

class Scope {
public:
    // RuntimeValueExecution.enter: makes `state` current.
    explicit Scope(execution::ExecutionState& state) noexcept : previous_(detail::currentState) {
        detail::currentState = &state;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Restores the previous state (or clears the slot when there was none).
    ~Scope() { detail::currentState = previous_; }

    [[nodiscard]] execution::ExecutionState* previous() const noexcept { return previous_; }

private:
    execution::ExecutionState* previous_;
};

}  // namespace vesk::truffle::RuntimeValueExecution
