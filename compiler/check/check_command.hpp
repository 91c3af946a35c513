#pragma once

#include <ostream>
#include <span>
#include <string>

// `veskc check PATH...`: loads the module set each path lies in (the
// outermost folder above it with a module.vesk), checks it, and reports the
// diagnostics of the texts at or below the paths. Exit status 0 without
// errors, 1 with errors, 2 when a path lies in no module set.
namespace vesk::compiler::check {

[[nodiscard]] int runCheckCommand(std::span<const std::string> paths, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler::check
