/*
 * Groups the given paths by module-set root, checks each set as a whole, then narrows files and
 * diagnostics to the selected paths. Every path gets its root before any set is loaded, so one
 * stray path ends the run with 2 and nothing checked. Counts add up across roots and decide the
 * final status.
 */
#include "compiler/check/check_command.hpp"

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"

namespace vesk::compiler::check {
namespace fs = std::filesystem;

int runCheckCommand(std::span<const std::string> paths, std::ostream& out, std::ostream& err) {
    // Paths sharing a root load it once; roots are reported in sorted order.
    std::map<std::string, std::vector<fs::path>> byRoot;
    for (const std::string& path : paths) {
        const std::string root = findModulesRoot(path);
        if (root.empty()) {
            err << "veskc: " << path << " lies in no module set (no module.vesk above it)\n";
            return 2;
        }
        std::error_code error;
        fs::path selected = fs::absolute(path, error).lexically_normal();
        if (!selected.has_filename()) {
            selected = selected.parent_path();  // "modules/" or ".": the folder itself, which contains its files
        }
        byRoot[root].push_back(std::move(selected));
    }
    std::size_t errors = 0;
    std::size_t files = 0;
    for (const auto& [root, selected] : byRoot) {
        ModuleSet set;
        CheckedProgram program;
        try {
            set = loadModuleSet(root);
            program = checkModuleSet(set);
        } catch (const base::Failure& failure) {
            // A fault of the checker itself: say so instead of aborting.
            err << "veskc: internal error while checking " << root << ": " << base::messageOf(failure) << "\n";
            // Later roots are skipped and no total is printed, though diagnostics of earlier roots
            // are already out.
            return 1;
        }
        for (const LoadedFile& file : set.files) {
            // Counts a file once even when two given paths cover it.
            files += pathWithin(file.source->path(), selected) ? 1 : 0;
        }
        for (const Diagnostic& diagnostic : program.diagnostics) {
            // A diagnostic without a file matches no path, so it is shown whatever was selected.
            if (diagnostic.file == nullptr || pathWithin(diagnostic.file->path(), selected)) {
                err << render(diagnostic);
                ++errors;
            }
        }
    }
    if (errors > 0) {
        err << errors << (errors == 1 ? " error" : " errors") << "\n";
        return 1;
    }
    out << "checked " << files << (files == 1 ? " file" : " files") << "\n";
    return 0;
}

}  // namespace vesk::compiler::check
