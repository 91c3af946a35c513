/*
 * Compiles the selected set in memory, prepares the program for its entry function and starts it
 * in this process. Everything up to the prepared program happens inside one try block, where a
 * failure becomes a message and status 1. The start lies outside it, so a failure of the running
 * program is not reported as one of preparing it.
 */
#include "compiler/driver/run_command.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::compiler {
namespace {

// The folder of the entry package's texts: a run of sources has it as its
// application directory.
std::optional<std::filesystem::path> entryFolder(const check::ModuleSet& set, std::string_view packageName) {
    for (const check::LoadedFile& file : set.files) {
        // Manifests are passed over even when their package name matches. The first matching text
        // decides, and a package without texts gives no folder.
        if (!file.manifest && file.packageName == packageName) {
            return std::filesystem::absolute(file.source->path()).parent_path();
        }
    }
    return std::nullopt;
}

}  // namespace

int runRunCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    // Declared before the try block because both outlive it, while the selection and the lowered
    // program are dropped at its end.
    std::shared_ptr<const runtime::PreparedTruffleProgram> prepared;
    std::optional<std::filesystem::path> applicationDirectory;
    try {
        const std::optional<ProgramSelection> selection = selectProgram(line.paths, line.modules, err);
        if (!selection) {
            return 1;
        }
        applicationDirectory = entryFolder(selection->set, line.entryPackage);
        const std::optional<lower::LoweredProgram> lowered = compileProgram(selection->set, err);
        if (!lowered) {
            return 1;
        }
        prepared = runtime::prepareProgram(assemble::assembleProgram(*lowered).artifact, truffle::standardIntrinsics(),
                                           line.entryPackage, line.entryFunction);
    } catch (const base::Failure& failure) {
        err << "veskc: cannot run " << line.entryPackage << "." << line.entryFunction << ": "
            << base::messageOf(failure) << "\n";
        return 1;
    }
    // The process ends without returning to main, so what is buffered in `out` is written before
    // the program starts.
    out.flush();
    // The process ends with the run: the prepared program is left to the process end to free.
    const runtime::NativeApplicationProgram program = runtime::consoleProgram(prepared, line.entryPackage);
    runtime::NativeApplicationMain::endProcess(runtime::NativeApplicationMain::start(
        program, line.programArguments, platform::host::HostPlatform::standard(), applicationDirectory));
}

}  // namespace vesk::compiler
