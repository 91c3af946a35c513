#pragma once

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/source/source_file.hpp"
#include "compiler/syntax/syntax_tree.hpp"

// The recursive-descent parser of Vesk (grammar: docs/language.md). It reads
// the token list once, left to right, with at most a bounded look-ahead over
// tokens (never re-parsing), and recovers after an error at the next
// statement or declaration, so one run reports several errors. The tree
// refers to `file`, which must outlive it.
namespace vesk::compiler {

[[nodiscard]] SyntaxTree parse(const SourceFile& file, DiagnosticList& diagnostics);

}  // namespace vesk::compiler
