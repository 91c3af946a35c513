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

constexpr const char* usage = "usage: veskc run [--modules ROOT] PATH... --main package.function [-- ARG...]\n";

// The folder of the entry package's texts: a run of sources has it as its
// application directory.
std::optional<std::filesystem::path> entryFolder(const check::ModuleSet& set, std::string_view packageName) {
    for (const check::LoadedFile& file : set.files) {
        if (!file.manifest && file.packageName == packageName) {
            return std::filesystem::absolute(file.source->path()).parent_path();
        }
    }
    return std::nullopt;
}

}  // namespace

int runRunCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    std::string root = VESK_MODULES_DIR;
    std::string entry;
    std::vector<std::string> paths;
    std::vector<std::string> programArguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            programArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        if ((arguments[i] == "--main" || arguments[i] == "--modules") && i + 1 < arguments.size()) {
            (arguments[i] == "--main" ? entry : root) = arguments[i + 1];
            ++i;
        } else if (arguments[i].starts_with("--")) {
            err << "veskc: unknown option " << arguments[i] << "\n" << usage;
            return 2;
        } else {
            paths.push_back(arguments[i]);
        }
    }
    const std::size_t dot = entry.rfind('.');
    if (paths.empty() || dot == std::string::npos || dot == 0 || dot + 1 == entry.size()) {
        err << usage;
        return 2;
    }
    std::shared_ptr<const runtime::PreparedTruffleProgram> prepared;
    std::optional<std::filesystem::path> applicationDirectory;
    try {
        const std::optional<check::ModuleSet> set = programModuleSet(paths, root, err);
        if (!set) {
            return 2;
        }
        applicationDirectory = entryFolder(*set, std::string_view(entry).substr(0, dot));
        const std::optional<lower::LoweredProgram> lowered = compileProgram(*set, err);
        if (!lowered) {
            return 1;
        }
        prepared = runtime::prepareProgram(assemble::assembleProgram(*lowered).artifact, truffle::standardIntrinsics(),
                                           entry.substr(0, dot), entry.substr(dot + 1));
    } catch (const base::Failure& failure) {
        err << "veskc: cannot run " << entry << ": " << base::messageOf(failure) << "\n";
        return 1;
    }
    out.flush();
    const runtime::NativeApplicationProgram program = runtime::consoleProgram(prepared, entry.substr(0, dot));
    return runtime::NativeApplicationMain::start(program, programArguments, platform::host::HostPlatform::standard(),
                                                 applicationDirectory);
}

}  // namespace vesk::compiler
