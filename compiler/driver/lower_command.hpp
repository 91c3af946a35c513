#pragma once

#include <iosfwd>

#include "compiler/driver/command_line.hpp"

// `veskc lower [--modules ROOT] [--dump] PATH...`: checks and lowers the
// module set of the paths; with --dump prints every definition of the texts
// at or below the paths, one after another: its role and authored key (or
// name), then its record text. Exit status 0, 1 with errors (check or
// lowering, anywhere in the set).
namespace vesk::compiler {

[[nodiscard]] int runLowerCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
