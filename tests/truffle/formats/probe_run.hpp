/*
 * Ties an execution state to a scope: it is created from a prepared program and closed in the
 * destructor.
 */
#pragma once

#include <memory>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {

// One run's state over a prepared program's annotations and value factory,
// closed when it goes.
class ProbeRun {
public:
    // The aliasing shared_ptr points at the program's value factory but shares ownership of the
    // whole program, so whoever holds the factory keeps the program alive.
    explicit ProbeRun(const std::shared_ptr<const PreparedProgram>& program)
        : state_(execution::ExecutionState::create(
              execution::ExecutionContext::Builder().build(), *program->annotations(),
              std::shared_ptr<const execution::GuestValueFactory>(program, &program->values()))) {}
    // Copying is disabled because a second copy would close the same state again.
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;
    ~ProbeRun() { state_->close(nullptr); }
    [[nodiscard]] execution::ExecutionState& operator*() const noexcept { return *state_; }

private:
    std::shared_ptr<execution::ExecutionState> state_;
};

}  // namespace vesk::truffle::testing
