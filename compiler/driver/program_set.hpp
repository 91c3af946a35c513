#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "compiler/check/module_set.hpp"
#include "compiler/lower/lowered_program.hpp"

// The module set every `veskc` command works on, made from its paths one way,
// and the lowered program that `veskc build` and `veskc run` work on.
namespace vesk::compiler {

struct ProgramSelection {
    check::ModuleSet set{};
    std::vector<std::filesystem::path> selected{};  // the paths, resolved: the texts a command reports on
};

// The set at `root` with the paths in it. Every path is resolved first (so a
// link to the root or into it is the root); a path outside the root lies in a
// module folder (the outermost folder at or above it with a module.vesk),
// which joins the set under the folder's name. Prints what is wrong and
// returns nothing for a path that does not exist or lies in no module folder.
[[nodiscard]] std::optional<ProgramSelection> selectProgram(std::span<const std::string> paths,
                                                            const std::string& root, std::ostream& err);

// Prints each diagnostic and then their count; returns the count.
std::size_t printDiagnostics(std::span<const Diagnostic> diagnostics, std::ostream& err);

// Checks and lowers the set; prints the diagnostics and returns nothing when
// there are any.
[[nodiscard]] std::optional<lower::LoweredProgram> compileProgram(const check::ModuleSet& set, std::ostream& err);

}  // namespace vesk::compiler
