#pragma once

#include <vector>

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/source/source_file.hpp"
#include "compiler/syntax/token.hpp"

// Turns a module text into tokens in one pass over its bytes. Errors are
// reported and skipped, so the token list is always complete and ends with
// one EndOfFile token.
namespace vesk::compiler {

[[nodiscard]] std::vector<Token> tokenize(const SourceFile& file, DiagnosticList& diagnostics);

}  // namespace vesk::compiler
