#include "compiler/driver/parse_command.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/failure.hpp"
#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/syntax/parser.hpp"

namespace vesk::compiler {
namespace {

// The paths themselves, a folder replaced by the .vesk files below it.
std::vector<std::string> sourcePaths(std::span<const std::string> paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
            if (entry.is_regular_file() && entry.path().extension() == ".vesk") {
                found.push_back(entry.path().string());
            }
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace

int runParse(std::span<const std::string> paths, const ParseOptions& options, std::ostream& out, std::ostream& err) {
    std::size_t errors = 0;
    for (const std::string& path : sourcePaths(paths)) {
        try {
            const SourceFile file = readSourceFile(path);
            DiagnosticList diagnostics;
            const SyntaxTree tree = parse(file, diagnostics);
            for (const Diagnostic& diagnostic : diagnostics.all()) {
                err << render(diagnostic);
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
