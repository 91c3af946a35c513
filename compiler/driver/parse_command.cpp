#include "compiler/driver/parse_command.hpp"

#include "base/failure.hpp"
#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/syntax/parser.hpp"

namespace vesk::compiler {

int runParse(std::span<const std::string> files, const ParseOptions& options, std::ostream& out, std::ostream& err) {
    std::size_t errors = 0;
    for (const std::string& path : files) {
        try {
            const SourceFile file = readSourceFile(path);
            DiagnosticList diagnostics;
            const SyntaxTree tree = parse(file, diagnostics);
            for (const Diagnostic& diagnostic : diagnostics.all()) {
                err << render(diagnostic, file);
            }
            errors += diagnostics.size();
            if (options.dump) {
                out << "== " << path << "\n" << tree.dump();
            }
        } catch (const base::Failure& failure) {
            err << path << ": error: " << base::messageOf(failure) << "\n";
            ++errors;
        }
    }
    if (errors > 0) {
        err << errors << (errors == 1 ? " error" : " errors") << "\n";
    }
    return errors == 0 ? 0 : 1;
}

}  // namespace vesk::compiler
