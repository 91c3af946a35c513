#pragma once

#include <iosfwd>

#include "compiler/driver/command_line.hpp"

// `veskc check [--modules ROOT] PATH...`: checks the module set of the paths
// and reports the diagnostics of the texts at or below them. Exit status 0
// without errors, 1 with errors.
namespace vesk::compiler {

[[nodiscard]] int runCheckCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
