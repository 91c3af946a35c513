#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "compiler/check/module_set.hpp"
#include "compiler/lower/lowered_program.hpp"

// The module set and the lowered program that `veskc build` and `veskc run`
// work on.
namespace vesk::compiler {

// The set the paths lie in when that is the set at `root`; else the set at
// `root` with each path, a module folder (a folder with module.vesk), joined
// to it under the folder's name. Prints what is wrong and returns nothing for
// a path that is neither.
[[nodiscard]] std::optional<check::ModuleSet> programModuleSet(std::span<const std::string> paths,
                                                               const std::string& root, std::ostream& err);

// Checks and lowers the set; prints the diagnostics and returns nothing when
// there are any.
[[nodiscard]] std::optional<lower::LoweredProgram> compileProgram(const check::ModuleSet& set, std::ostream& err);

}  // namespace vesk::compiler
