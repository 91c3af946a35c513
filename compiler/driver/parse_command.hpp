#pragma once

#include <ostream>
#include <span>
#include <string>

// `veskc parse [--dump] PATH...`: parses each file (and every .vesk file
// below each folder, in path order), prints its diagnostics (and with --dump
// its syntax tree) and reports whether all were clean.
namespace vesk::compiler {

struct ParseOptions {
    bool dump = false;
};

// Returns the process exit status: 0 when no file had an error, 1 otherwise.
int runParse(std::span<const std::string> paths, const ParseOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
