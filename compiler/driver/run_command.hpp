#pragma once

#include <ostream>
#include <span>
#include <string>

// `veskc run [--modules ROOT] PATH... --main package.function [-- ARG...]`:
// compiles a program in memory and runs it as the executable would, with this
// process's streams, environment and arguments. PATH is a module folder (its
// module.vesk and texts) joined to the module set at ROOT (by default the
// project's modules/), or a path inside that set. Exit status: the program's
// (0, or 1 after a failure report), 1 on diagnostics, 2 on usage errors.
namespace vesk::compiler {

[[nodiscard]] int runRunCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
