/*
 * Turns a command's paths into one module set and takes such a set through checking and lowering.
 * selectProgram settles which outside folders join before it loads a single text, so a bad path
 * costs no loading. compileProgram prints each stage's diagnostics through printDiagnostics and
 * stops at the first stage that has some.
 */
#include "compiler/driver/program_set.hpp"

#include <map>

#include "compiler/check/checked_program.hpp"
#include "compiler/lower/lower.hpp"

namespace vesk::compiler {

namespace fs = std::filesystem;

std::optional<ProgramSelection> selectProgram(std::span<const std::string> paths, const std::string& root,
                                              std::ostream& err) {
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::absolute(root), error);
    ProgramSelection selection;
    std::map<std::string, fs::path> joined;  // folder name -> module folder
    for (const std::string& path : paths) {
        const fs::path resolved = fs::canonical(path, error);
        if (error) {
            err << "veskc: " << path << ": no such file or folder\n";
            return std::nullopt;
        }
        selection.selected.push_back(resolved);
        // A path inside the root needs nothing more, as the whole root is loaded below.
        if (check::pathWithin(resolved, {base})) {
            continue;
        }
        const fs::path folder = check::findModulesRoot(resolved.string());
        if (folder.empty()) {
            err << "veskc: " << path << " is neither in the module set at " << base.string()
                << " nor in a module folder (a folder with module.vesk)\n";
            return std::nullopt;
        }
        const std::string name = folder.filename().string();
        const auto [known, added] = joined.emplace(name, folder);
        // Two paths in one module folder are fine: the second emplace adds nothing and finds the
        // same folder. Paths in a/tools and b/tools clash, as both would take the prefix "tools/".
        if (!added && known->second != folder) {
            err << "veskc: " << path << ": the module folders " << known->second.string() << " and "
                << folder.string() << " would both join the set as '" << name << "'\n";
            return std::nullopt;
        }
        // Asked only when a folder is first added; a later path in the same folder has passed this
        // already.
        if (added && fs::exists(base / name, error)) {
            err << "veskc: " << path << ": the module set at " << base.string() << " already has a folder '"
                << name << "'\n";
            return std::nullopt;
        }
    }
    selection.set.root = base.string();
    check::addModuleFolder(selection.set, base.string(), "");
    // The map is sorted by name, so folders join in the same order however the paths were ordered
    // on the command line.
    for (const auto& [name, folder] : joined) {
        check::addModuleFolder(selection.set, folder.string(), name + "/");
    }
    check::placeModuleTexts(selection.set);
    return selection;
}

std::size_t printDiagnostics(std::span<const Diagnostic> diagnostics, std::ostream& err) {
    for (const Diagnostic& diagnostic : diagnostics) {
        err << render(diagnostic);
    }
    if (!diagnostics.empty()) {
        err << diagnostics.size() << (diagnostics.size() == 1 ? " error" : " errors") << "\n";
    }
    return diagnostics.size();
}

std::optional<lower::LoweredProgram> compileProgram(const check::ModuleSet& set, std::ostream& err) {
    const check::CheckedProgram checked = check::checkModuleSet(set);
    if (printDiagnostics(checked.diagnostics, err) > 0) {
        return std::nullopt;
    }
    // Lowering relies on the checker's results and is reached only when the checker reported
    // nothing.
    lower::LoweredProgram lowered = lower::lowerProgram(set, checked);
    if (printDiagnostics(lowered.diagnostics, err) > 0) {
        return std::nullopt;
    }
    return lowered;
}

}  // namespace vesk::compiler
