#pragma once

#include <iosfwd>

#include "compiler/driver/command_line.hpp"

// `veskc parse [--modules ROOT] [--dump] PATH...`: reads the module set of the
// paths and prints the syntax and placement diagnostics of the texts at or
// below them (and with --dump each text's syntax tree, in path order). Exit
// status 0 without errors, 1 with errors.
namespace vesk::compiler {

[[nodiscard]] int runParseCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
