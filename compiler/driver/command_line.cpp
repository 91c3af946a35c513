/*
 * Turns the arguments of one subcommand into a CommandLine, guided by the options its
 * CommandSyntax lists. One pass collects the values, then the required ones are checked, so a
 * missing value is reported only after the whole line has been read. The result holds either a
 * line with status 0 or no line and the status to exit with: 0 after help, 2 after a mistake.
 */
#include "compiler/driver/command_line.hpp"

#include <algorithm>
#include <ostream>

namespace vesk::compiler {
namespace {

bool takes(const CommandSyntax& syntax, CommandOption option) {
    return std::find(syntax.options.begin(), syntax.options.end(), option) != syntax.options.end();
}

ReadCommand wrong(const CommandSyntax& syntax, std::string_view why, std::ostream& err) {
    err << "veskc " << syntax.name << ": " << why << "\n" << usageOf(syntax);
    return {std::nullopt, 2};
}

}  // namespace

std::string usageOf(const CommandSyntax& syntax) {
    return "usage: veskc " + std::string(syntax.name) + " " + std::string(syntax.synopsis) + "\n  " +
           std::string(syntax.summary) + "\n";
}

ReadCommand readCommandLine(const CommandSyntax& syntax, std::span<const std::string> arguments, std::string modules,
                            std::ostream& out, std::ostream& err) {
    CommandLine line;
    line.modules = std::move(modules);
    // Kept whole during the pass and split only at the end, so a repeated --main simply replaces
    // the earlier one.
    std::string entry;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help") {
            out << usageOf(syntax);
            return {std::nullopt, 0};
        }
        // What follows is passed on untouched, even if it starts with a dash. For a command
        // without program arguments, "--" falls through to the unknown option case.
        if (argument == "--" && takes(syntax, CommandOption::ProgramArguments)) {
            line.programArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        if (argument == "--dump" && takes(syntax, CommandOption::Dump)) {
            line.dump = true;
        } else if (argument == "--modules" || (argument == "--output" && takes(syntax, CommandOption::Output)) ||
                   (argument == "--main" && takes(syntax, CommandOption::Main))) {
            // The next argument is taken as the value whatever it looks like: "--output --help"
            // names a file and prints no help.
            if (!hasValue) {
                return wrong(syntax, argument + " needs a value", err);
            }
            (argument == "--modules" ? line.modules : argument == "--output" ? line.output : entry) = arguments[++i];
        } else if (argument.starts_with("-")) {
            return wrong(syntax, "unknown option " + argument, err);
        } else {
            line.paths.push_back(argument);
        }
    }
    if (line.paths.empty()) {
        return wrong(syntax, "no PATH given", err);
    }
    // An empty value counts as missing.
    if (takes(syntax, CommandOption::Output) && line.output.empty()) {
        return wrong(syntax, "--output FILE is required", err);
    }
    if (takes(syntax, CommandOption::Main)) {
        // The last dot separates the two parts: "app.tools.run" gives package "app.tools" and
        // function "run". Without --main entry is empty and has no dot, so it is refused like
        // "run", ".run" and "app.".
        const std::size_t dot = entry.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == entry.size()) {
            return wrong(syntax, "--main package.function is required", err);
        }
        line.entryPackage = entry.substr(0, dot);
        line.entryFunction = entry.substr(dot + 1);
    }
    return {std::move(line), 0};
}

}  // namespace vesk::compiler
