#include "compiler/driver/build_command.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"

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
    std::string root = VESK_MODULES_DIR;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if ((arguments[i] == "--output" || arguments[i] == "--modules") && i + 1 < arguments.size()) {
            (arguments[i] == "--output" ? output : root) = arguments[i + 1];
            ++i;
        } else if (arguments[i].starts_with("--")) {
            err << "veskc: unknown option " << arguments[i] << "\n";
            return 2;
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (output.empty() || paths.empty()) {
        err << "usage: veskc build [--modules ROOT] --output FILE PATH...\n";
        return 2;
    }
    // One program per artifact: the paths lie in the set at ROOT, or are module folders joined to it.
    try {
        const std::optional<check::ModuleSet> set = programModuleSet(paths, root, err);
        if (!set) {
            return 2;
        }
        const std::optional<lower::LoweredProgram> lowered = compileProgram(*set, err);
        if (!lowered) {
            return 1;
        }
        const std::vector<std::uint8_t> bytes = assemble::buildArtifact(*lowered);
        if (!writeAtomically(output, bytes, err)) {
            return 1;
        }
        out << "wrote " << output << " (" << bytes.size() << " bytes, " << set->files.size() << " files)\n";
        return 0;
    } catch (const base::Failure& failure) {
        err << "veskc: internal error while building " << root << ": " << base::messageOf(failure) << "\n";
        return 1;
    }
}

}  // namespace vesk::compiler
