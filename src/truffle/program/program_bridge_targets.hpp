#pragma once

#include <memory>

#include "base/failure.hpp"
#include "execution/program_parts.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle {

// The prepared callables that host code invokes by declaration key (generated
// host classes through the application bridge). It shares the program, whose
// roots the targets are.
class ProgramBridgeTargets final : public execution::BridgeTargets {
public:
    explicit ProgramBridgeTargets(std::shared_ptr<const PreparedProgram> program)
        : program_(base::requirePresent(std::move(program), "program")) {}

    // The target of `callable`, or null.
    [[nodiscard]] CallTargetPtr find(const core::DefinitionId& callable) const {
        return program_->bridgeTarget(callable);
    }
    // The supertype views of the program's definitions, as long as the targets live.
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const noexcept { return program_->typeRelations(); }

private:
    std::shared_ptr<const PreparedProgram> program_;
};

}  // namespace vesk::truffle
