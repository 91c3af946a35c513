#include "compiler/driver/run_command.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/failure.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/lower/lower.hpp"
#include "execution/host_services.hpp"
#include "runtime/host_process.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
//TMP#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::compiler {
namespace {

namespace fs = std::filesystem;

constexpr const char* usage = "usage: veskc run [--modules ROOT] PATH... --main package.function [-- ARG...]\n";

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
    try {
        check::ModuleSet set;
        const std::string own = check::findModulesRoot(paths.front());
        if (!own.empty() && fs::exists(fs::path(own) / "module.vesk") && fs::path(own) == fs::path(root)) {
            set = check::loadModuleSet(own);
        } else {
            set = check::loadModuleSet(root);
            for (const std::string& path : paths) {
                if (!fs::is_directory(path) || !fs::exists(fs::path(path) / "module.vesk")) {
                    err << "veskc: " << path << " is no module folder (a folder with module.vesk)\n";
                    return 2;
                }
                addModuleFolder(set, fs::absolute(path).lexically_normal());
            }
            check::placeModuleTexts(set);
        }
        const check::CheckedProgram checked = check::checkModuleSet(set);
        std::size_t errors = 0;
        for (const check::CheckDiagnostic& diagnostic : checked.diagnostics) {
            err << (diagnostic.file == nullptr ? "error[" + diagnostic.code + "]: " + diagnostic.message + "\n"
                                               : check::render(diagnostic));
            ++errors;
        }
        const lower::LoweredProgram lowered = errors == 0 ? lower::lowerProgram(set, checked) : lower::LoweredProgram{};
        for (const check::CheckDiagnostic& diagnostic : lowered.diagnostics) {
            err << check::render(diagnostic);
            ++errors;
        }
        if (errors > 0) {
            err << errors << (errors == 1 ? " error" : " errors") << "\n";
            return 1;
        }
        truffle::IntrinsicRegistry intrinsics;
        //TMP truffle::registerStandardIntrinsics(intrinsics);
        prepared = runtime::prepareProgram(assemble::assembleProgram(lowered).artifact, std::move(intrinsics),
                                           entry.substr(0, dot), entry.substr(dot + 1));
    } catch (const base::Failure& failure) {
        err << "veskc: cannot run " << entry << ": " << base::messageOf(failure) << "\n";
        return 1;
    }
    out.flush();
    const runtime::NativeApplicationProgram program = runtime::consoleProgram(prepared, entry.substr(0, dot));
    return runtime::NativeApplicationMain::run(program, programArguments,
                                               runtime::HostProcess::current(execution::PlatformServices::placeholder()));
}

}  // namespace vesk::compiler
