/*
 * Splits the arguments into one flag and the paths, insists that the paths share one module root,
 * then checks and lowers that whole module set. The paths only choose which definitions are dumped
 * or counted; errors are reported for the set as a whole. Check errors end the run before the
 * lowering starts, because `lowerProgram` needs a program without errors.
 */
#include "compiler/lower/lower_command.hpp"

#include <filesystem>
#include <vector>

#include "base/failure.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lower.hpp"

namespace vesk::compiler::lower {
namespace fs = std::filesystem;

int runLowerCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    bool dump = false;
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        if (argument == "--dump") {
            dump = true;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.empty()) {
        err << "usage: veskc lower [--dump] PATH...\n";
        return 2;
    }
    const std::string root = check::findModulesRoot(paths.front());
    std::vector<fs::path> selected;
    for (const std::string& path : paths) {
        // The first path is compared with itself here, so a root that is empty for all paths would
        // pass the comparison; the `empty` test rejects that case.
        if (check::findModulesRoot(path) != root || root.empty()) {
            err << "veskc: " << path << " lies in no module set, or in another one than " << paths.front() << "\n";
            return 2;
        }
        // A trailing slash survives normalization as an empty file name: `a/b/` is cut back to
        // `a/b`, so both spellings select the same directory.
        fs::path absolute = fs::absolute(path).lexically_normal();
        if (!absolute.has_filename()) {
            absolute = absolute.parent_path();
        }
        selected.push_back(std::move(absolute));
    }
    try {
        const check::ModuleSet set = check::loadModuleSet(root);
        const check::CheckedProgram checked = check::checkModuleSet(set);
        if (!checked.diagnostics.empty()) {
            for (const Diagnostic& diagnostic : checked.diagnostics) {
                err << render(diagnostic);
            }
            err << checked.diagnostics.size() << (checked.diagnostics.size() == 1 ? " error" : " errors") << "\n";
            return 1;
        }
        const LoweredProgram lowered = lowerProgram(set, checked);
        std::size_t count = 0;
        for (const LoweredDefinition& definition : lowered.definitions) {
            // The whole set was lowered, so definitions outside the given paths are dropped here,
            // before they are counted or printed.
            if (!check::pathWithin(definition.origin.rootSpan().source()->path(), selected)) {
                continue;
            }
            ++count;
            if (dump) {
                out << core::name(definition.role) << " "
                    << definition.origin.declarationIdentity().value_or(definition.origin.definitionName()) << "\n"
                    << definition.definition->toString() << "\n";
            }
        }
        // Printed after the dump: with lowering errors, `out` already holds the definitions that
        // did come through, and the status is still 1.
        for (const Diagnostic& diagnostic : lowered.diagnostics) {
            err << render(diagnostic);
        }
        if (!lowered.diagnostics.empty()) {
            err << lowered.diagnostics.size() << (lowered.diagnostics.size() == 1 ? " error" : " errors") << "\n";
            return 1;
        }
        if (!dump) {
            out << "lowered " << count << (count == 1 ? " definition" : " definitions") << "\n";
        }
    } catch (const base::Failure& failure) {
        err << "veskc: internal error while lowering " << root << ": " << base::messageOf(failure) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vesk::compiler::lower
