#include "compiler/driver/program_set.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "compiler/check/checked_program.hpp"
#include "compiler/lower/lower.hpp"

namespace vesk::compiler {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins the module folder at `folder` to the set, under its own name.
void addModuleFolder(check::ModuleSet& set, const fs::path& folder) {
    const std::string name = folder.filename().string();
    std::vector<fs::path> texts;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".vesk") {
            texts.push_back(entry.path());
        }
    }
    std::sort(texts.begin(), texts.end());
    for (const fs::path& text : texts) {
        check::addModuleText(set, name + "/" + fs::relative(text, folder).generic_string(), contentsOf(text),
                             text.string());
    }
}

void print(const std::vector<Diagnostic>& diagnostics, std::ostream& err) {
    for (const Diagnostic& diagnostic : diagnostics) {
        err << render(diagnostic);
    }
    if (!diagnostics.empty()) {
        err << diagnostics.size() << (diagnostics.size() == 1 ? " error" : " errors") << "\n";
    }
}

}  // namespace

std::optional<check::ModuleSet> programModuleSet(std::span<const std::string> paths, const std::string& root,
                                                 std::ostream& err) {
    const fs::path base = fs::absolute(root).lexically_normal();
    const bool inside = std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
        const std::string own = check::findModulesRoot(path);
        return !own.empty() && fs::absolute(own).lexically_normal() == base;
    });
    if (inside) {
        return check::loadModuleSet(base.string());
    }
    check::ModuleSet set = check::loadModuleSet(base.string());
    for (const std::string& path : paths) {
        if (!fs::is_directory(path) || !fs::exists(fs::path(path) / "module.vesk")) {
            err << "veskc: " << path << " is neither in the module set at " << base.string()
                << " nor a module folder (a folder with module.vesk)\n";
            return std::nullopt;
        }
        addModuleFolder(set, fs::absolute(path).lexically_normal());
    }
    check::placeModuleTexts(set);
    return set;
}

std::optional<lower::LoweredProgram> compileProgram(const check::ModuleSet& set, std::ostream& err) {
    const check::CheckedProgram checked = check::checkModuleSet(set);
    if (!checked.diagnostics.empty()) {
        print(checked.diagnostics, err);
        return std::nullopt;
    }
    lower::LoweredProgram lowered = lower::lowerProgram(set, checked);
    if (!lowered.diagnostics.empty()) {
        print(lowered.diagnostics, err);
        return std::nullopt;
    }
    return lowered;
}

}  // namespace vesk::compiler
