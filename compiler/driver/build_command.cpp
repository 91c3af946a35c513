#include "compiler/driver/build_command.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <vector>

#include "base/failure.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lower.hpp"

namespace vesk::compiler {
namespace {

namespace fs = std::filesystem;

bool writeAtomically(const fs::path& target, const std::vector<std::uint8_t>& bytes, std::ostream& err) {
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            err << "veskc: cannot write " << temporary.string() << "\n";
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        err << "veskc: cannot replace " << target.string() << ": " << error.message() << "\n";
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace

int runBuildCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    std::string output;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--output" && i + 1 < arguments.size()) {
            output = arguments[++i];
        } else if (arguments[i].starts_with("--")) {
            err << "veskc: unknown option " << arguments[i] << "\n";
            return 2;
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (output.empty() || paths.empty()) {
        err << "usage: veskc build --output FILE PATH...\n";
        return 2;
    }
    // One program per artifact: every path must lie in the same module set.
    std::set<std::string> roots;
    for (const std::string& path : paths) {
        const std::string root = check::findModulesRoot(path);
        if (root.empty()) {
            err << "veskc: " << path << " lies in no module set (no module.vesk above it)\n";
            return 2;
        }
        roots.insert(root);
    }
    if (roots.size() != 1) {
        err << "veskc: the paths lie in " << roots.size() << " module sets; an artifact holds one program\n";
        return 2;
    }
    try {
        const check::ModuleSet set = check::loadModuleSet(*roots.begin());
        const check::CheckedProgram checked = check::checkModuleSet(set);
        if (!checked.diagnostics.empty()) {
            for (const check::CheckDiagnostic& diagnostic : checked.diagnostics) {
                err << render(diagnostic);
            }
            err << checked.diagnostics.size() << (checked.diagnostics.size() == 1 ? " error" : " errors") << "\n";
            return 1;
        }
        // The lowering's entry point: connected when the lowering is merged.
        const lower::LoweredProgram lowered = lower::lowerProgram(set, checked);
        if (!lowered.diagnostics.empty()) {
            for (const check::CheckDiagnostic& diagnostic : lowered.diagnostics) {
                err << render(diagnostic);
            }
            return 1;
        }
        const std::vector<std::uint8_t> bytes = assemble::buildArtifact(lowered);
        if (!writeAtomically(output, bytes, err)) {
            return 1;
        }
        out << "wrote " << output << " (" << bytes.size() << " bytes, " << set.files.size() << " files)\n";
        return 0;
    } catch (const base::Failure& failure) {
        err << "veskc: internal error while building " << *roots.begin() << ": " << base::messageOf(failure) << "\n";
        return 1;
    }
}

}  // namespace vesk::compiler
