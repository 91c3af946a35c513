#pragma once

#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lowered_program.hpp"

// The third stage of veskc: a checked module set to core IR definitions.
namespace vesk::compiler::lower {

// Lowers every declaration of a checked set. The checked program must be free
// of errors; a construct the lowering cannot express is a compiler defect and
// becomes an internal-error diagnostic at its node (the definition that holds
// it is left out), never a crash.
[[nodiscard]] LoweredProgram lowerProgram(const check::ModuleSet& set, const check::CheckedProgram& program);

}  // namespace vesk::compiler::lower
