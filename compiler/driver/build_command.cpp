/*
 * Takes the paths through selection, compilation, assembly and writing, in that order, and stops
 * with exit status 1 at the first stage that yields nothing. Selection, compilation and writing
 * get err to report their own trouble, so runBuildCommand adds a message only for a base::Failure.
 */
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

// The target is touched only by the final rename, so an earlier artifact survives a failed write.
bool writeAtomically(const fs::path& target, const std::vector<std::uint8_t>& bytes, std::ostream& err) {
    const fs::path temporary = target.string() + ".tmp";
    {
        // The enclosing block closes the stream before the rename. A failed open needs no test of
        // its own: the stream stays failed, the write does nothing and the flush check reports it.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            err << "veskc: cannot write " << temporary.string() << "\n";
            return false;
        }
    }
    // With an error code the rename reports failure instead of throwing. The message is printed
    // before the clean-up, because remove overwrites error.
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

int runBuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    // One program per artifact: the paths lie in the set at ROOT, or in module folders joined to it.
    try {
        const std::optional<ProgramSelection> selection = selectProgram(line.paths, line.modules, err);
        if (!selection) {
            return 1;
        }
        const std::optional<lower::LoweredProgram> lowered = compileProgram(selection->set, err);
        if (!lowered) {
            return 1;
        }
        const std::vector<std::uint8_t> bytes = assemble::buildArtifact(*lowered);
        if (!writeAtomically(line.output, bytes, err)) {
            return 1;
        }
        out << "wrote " << line.output << " (" << bytes.size() << " bytes, " << selection->set.files.size()
            << " files)\n";
        return 0;
    } catch (const base::Failure& failure) {
        err << "veskc: internal error while building " << line.output << ": " << base::messageOf(failure) << "\n";
        return 1;
    }
}

}  // namespace vesk::compiler
