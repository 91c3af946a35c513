#include <iostream>
#include <string>
#include <vector>

#include "compiler/check/check_command.hpp"
#include "compiler/driver/build_command.hpp"
#include "compiler/driver/parse_command.hpp"
#include "compiler/driver/run_command.hpp"
#include "compiler/lower/lower_command.hpp"

namespace {

constexpr const char* usage =
    "usage: veskc COMMAND [OPTION...] PATH...\n"
    "commands:\n"
    "  parse [--dump] PATH...     parse module texts (files, or every .vesk file below a folder) and report\n"
    "                             their diagnostics; --dump also prints each file's syntax tree\n"
    "  check PATH...              check the module set holding the paths and report the diagnostics of\n"
    "                             their texts\n"
    "  lower [--dump] PATH...     print the core IR of a module set\n"
    "  build --output FILE PATH...  write the program artifact\n"
    "  run PATH... --main package.function [-- ARG...]  run a program\n"
    "Exit status: 0 without errors, 1 with errors, 2 for a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() > 1 && arguments.front() == "check") {
        return vesk::compiler::check::runCheckCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
    if (arguments.size() > 1 && arguments.front() == "build") {
        return vesk::compiler::runBuildCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
    if (arguments.size() > 1 && arguments.front() == "run") {
        return vesk::compiler::runRunCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
    if (arguments.size() > 1 && arguments.front() == "lower") {
        return vesk::compiler::lower::runLowerCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
    if (arguments.empty() || arguments.front() != "parse") {
        std::cerr << usage;
        return 2;
    }
    vesk::compiler::ParseOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--dump") {
            options.dump = true;
        } else if (arguments[i].starts_with("--")) {
            std::cerr << "veskc: unknown option " << arguments[i] << "\n" << usage;
            return 2;
        } else {
            files.push_back(arguments[i]);
        }
    }
    if (files.empty()) {
        std::cerr << usage;
        return 2;
    }
    return vesk::compiler::runParse(files, options, std::cout, std::cerr);
}
