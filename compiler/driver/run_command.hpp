#pragma once

#include <iosfwd>

#include "compiler/driver/command_line.hpp"

// `veskc run [--modules ROOT] PATH... --main package.function [-- ARG...]`:
// compiles the module set of the paths in memory and runs it as the
// executable would, with this process's streams, environment and arguments.
// Exit status: the program's (0, or 1 after a failure report), 1 on
// diagnostics. Once the program has run, the process ends here with its
// status; a failure before the run returns 1.
namespace vesk::compiler {

[[nodiscard]] int runRunCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
