/*
 * Checks the whole module set but speaks only about the selected paths. The set from selectProgram
 * goes through checkModuleSet, its diagnostics are filtered by path, and the count returned by
 * printDiagnostics decides the exit status.
 */
#include "compiler/driver/check_command.hpp"

#include <ostream>
#include <vector>

#include "base/failure.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/driver/program_set.hpp"

namespace vesk::compiler {

int runCheckCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::optional<ProgramSelection> selection = selectProgram(line.paths, line.modules, err);
    if (!selection) {
        return 1;
    }
    check::CheckedProgram program;
    try {
        program = check::checkModuleSet(selection->set);
    } catch (const base::Failure& failure) {
        // A fault of the checker itself: say so instead of aborting.
        err << "veskc: internal error while checking " << selection->set.root << ": " << base::messageOf(failure)
            << "\n";
        return 1;
    }
    std::vector<Diagnostic> reported;
    for (const Diagnostic& diagnostic : program.diagnostics) {
        // A diagnostic without a file belongs to no path, so it is kept; the null test must come
        // first. One outside the selection is dropped and does not affect the exit status.
        if (diagnostic.file == nullptr || check::pathWithin(diagnostic.file->path(), selection->selected)) {
            reported.push_back(diagnostic);
        }
    }
    if (printDiagnostics(reported, err) > 0) {
        return 1;
    }
    std::size_t files = 0;
    for (const check::LoadedFile& file : selection->set.files) {
        // Counted with the same path test, so the total leaves out files loaded only as part of
        // the set.
        files += check::pathWithin(file.source->path(), selection->selected) ? 1 : 0;
    }
    out << "checked " << files << (files == 1 ? " file" : " files") << "\n";
    return 0;
}

}  // namespace vesk::compiler
