#include <iostream>
#include <string>
#include <vector>

#include "compiler/check/check_command.hpp"
#include "compiler/driver/parse_command.hpp"
#include "compiler/lower/lower_command.hpp"

namespace {

constexpr const char* usage =
    "usage: veskc parse [--dump] PATH...\n"
    "  parse   parse module texts (files, or every .vesk file below a folder) and report\n"
    "          their diagnostics (exit status 1 on errors)\n"
    "  --dump  also print each file's syntax tree\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() > 1 && arguments.front() == "check") {
        return vesk::compiler::check::runCheckCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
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
