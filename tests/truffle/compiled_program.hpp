#pragma once

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {

// The module folder compiled with the project's modules and prepared with the
// standard intrinsics; a program that does not compile ends the process with
// its diagnostics.
inline std::shared_ptr<const PreparedProgram> prepareCompiled(const std::string& folder, const std::string& modules) {
    std::ostringstream errors;
    const std::vector<std::string> folders{folder};
    const auto selection = compiler::selectProgram(folders, modules, errors);
    const auto lowered = selection ? compiler::compileProgram(selection->set, errors) : std::nullopt;
    if (!lowered) {
        std::cerr << errors.str();
        std::abort();
    }
    return PreparedProgram::prepare(compiler::assemble::assembleProgram(*lowered).artifact, standardIntrinsics());
}

// One run's state over a prepared program's annotations and value factory,
// keeping the program alive and closing the state when it goes.
class ProgramState {
public:
    explicit ProgramState(std::shared_ptr<const PreparedProgram> program, execution::ExecutionSettings settings = {})
        : program_(std::move(program)),
          state_(execution::ExecutionState::create(
              execution::ExecutionContext::create(std::move(settings)), *program_->annotations(),
              std::shared_ptr<const execution::GuestValueFactory>(program_, &program_->values()))) {}
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;
    ~ProgramState() { state_->close(nullptr); }

    [[nodiscard]] const std::shared_ptr<const PreparedProgram>& program() const noexcept { return program_; }
    [[nodiscard]] execution::ExecutionState& operator*() const noexcept { return *state_; }
    [[nodiscard]] execution::ExecutionState* operator->() const noexcept { return state_.get(); }
    [[nodiscard]] execution::ExecutionState* get() const noexcept { return state_.get(); }

private:
    std::shared_ptr<const PreparedProgram> program_;
    std::shared_ptr<execution::ExecutionState> state_;
};

}  // namespace vesk::truffle::testing
