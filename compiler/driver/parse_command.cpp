/*
 * Reports what was found while the module set was read, narrowed to the selected paths; nothing is
 * checked or lowered. The trees go to `out` first and the diagnostics to `err` after them, so a
 * text with errors is still dumped.
 */
#include "compiler/driver/parse_command.hpp"

#include <ostream>
#include <vector>

#include "compiler/driver/program_set.hpp"

namespace vesk::compiler {

int runParseCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::optional<ProgramSelection> selection = selectProgram(line.paths, line.modules, err);
    if (!selection) {
        return 1;
    }
    std::vector<Diagnostic> reported;
    for (const Diagnostic& diagnostic : selection->set.diagnostics) {
        // A diagnostic without a file cannot be matched to a path, so it is reported whichever
        // paths were given.
        if (diagnostic.file == nullptr || check::pathWithin(diagnostic.file->path(), selection->selected)) {
            reported.push_back(diagnostic);
        }
    }
    if (line.dump) {
        for (const check::LoadedFile& file : selection->set.files) {
            if (check::pathWithin(file.source->path(), selection->selected)) {
                out << "== " << file.source->path() << "\n" << file.tree->dump();
            }
        }
    }
    return printDiagnostics(reported, err) == 0 ? 0 : 1;
}

}  // namespace vesk::compiler
