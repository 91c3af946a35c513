/*
 * Picks the command named by the first argument out of one table, has its remaining arguments read
 * by the syntax in the same table entry, and hands the result to the entry's function. That
 * function's return value becomes the exit status. The usage text is made from the table too, so a
 * new entry is found and listed without further changes here.
 */
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "compiler/driver/build_command.hpp"
#include "compiler/driver/check_command.hpp"
#include "compiler/driver/command_line.hpp"
#include "compiler/driver/lower_command.hpp"
#include "compiler/driver/parse_command.hpp"
#include "compiler/driver/run_command.hpp"

namespace {

using vesk::compiler::CommandOption;

struct Command {
    vesk::compiler::CommandSyntax syntax;
    int (*run)(const vesk::compiler::CommandLine&, std::ostream&, std::ostream&);
};

// CommandSyntax keeps only a span over its options, so these arrays stand at namespace scope,
// where they live as long as the table that points into them.
constexpr std::array dumpOption{CommandOption::Dump};
constexpr std::array outputOption{CommandOption::Output};
constexpr std::array runOptions{CommandOption::Main, CommandOption::ProgramArguments};

// The order here is the order of the usage listing; the lookup in main compares whole names and
// does not depend on it.
const std::array commands{
    Command{{"parse", "[--modules ROOT] [--dump] PATH...",
             "print the syntax diagnostics of the texts at or below the paths; --dump also prints their trees",
             dumpOption},
            vesk::compiler::runParseCommand},
    Command{{"check", "[--modules ROOT] PATH...", "check the module set and report the diagnostics of the paths' texts",
             {}},
            vesk::compiler::runCheckCommand},
    Command{{"lower", "[--modules ROOT] [--dump] PATH...",
             "lower the module set; --dump prints the core IR of the paths' texts", dumpOption},
            vesk::compiler::runLowerCommand},
    Command{{"build", "[--modules ROOT] --output FILE PATH...", "write the program artifact to FILE", outputOption},
            vesk::compiler::runBuildCommand},
    Command{{"run", "[--modules ROOT] PATH... --main package.function [-- ARG...]",
             "compile the program and run its entry with the arguments after --", runOptions},
            vesk::compiler::runRunCommand},
};

void printUsage(std::ostream& stream) {
    stream << "usage: veskc COMMAND [OPTION...] PATH...   (veskc COMMAND --help for one command)\n";
    for (const Command& command : commands) {
        stream << "  " << command.syntax.name << " " << command.syntax.synopsis << "\n";
    }
    stream << "A PATH lies in the module set at ROOT (the project's modules/ by default) or in a module folder (a\n"
              "folder with module.vesk) outside it, which joins the set under its name.\n"
              "Exit status: 0 without errors, 1 when an error was printed, 2 for a wrong command line; run exits\n"
              "with the program's status once it starts.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "--help") {
        printUsage(std::cout);
        return 0;
    }
    for (const Command& command : commands) {
        if (!arguments.empty() && arguments.front() == command.syntax.name) {
            // subspan(1) drops the command's name, so the reader sees only what follows it.
            // VESK_MODULES_DIR is handed over as the module root a command starts from.
            const vesk::compiler::ReadCommand read = vesk::compiler::readCommandLine(
                command.syntax, std::span(arguments).subspan(1), VESK_MODULES_DIR, std::cout, std::cerr);
            // Without a line the usage has already been printed, and the status says which case it
            // was: 0 for --help, 2 for a wrong command line.
            return read.line ? command.run(*read.line, std::cout, std::cerr) : read.status;
        }
    }
    if (!arguments.empty()) {
        // With no arguments there is no name to complain about, so only the usage follows. Both
        // cases exit with 2.
        std::cerr << "veskc: unknown command " << arguments.front() << "\n";
    }
    printUsage(std::cerr);
    return 2;
}
