#pragma once

#include <iosfwd>

#include "compiler/driver/command_line.hpp"

// `veskc build [--modules ROOT] --output FILE PATH...`: checks and lowers the
// module set of the paths, assembles the program and writes its artifact to
// FILE (through a temporary file beside it, so a failed build leaves no
// partial file). Exit status 0 on success, 1 on diagnostics or a failed write.
namespace vesk::compiler {

[[nodiscard]] int runBuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
