#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The arguments of one `veskc` command, read the same way for every command:
// its paths, `--modules ROOT` (the module set the paths lie in or join) and
// the options of that command. `--help` prints the command's usage; anything
// else starting with "--" that the command does not take is a usage error.
namespace vesk::compiler {

// The options a command may take besides its paths and --modules.
enum class CommandOption {
    Dump,              // --dump: print what the command made
    Output,            // --output FILE: required
    Main,              // --main package.function: required
    ProgramArguments,  // "--" ends the command's arguments; the rest go to the program
};

struct CommandSyntax {
    std::string_view name;
    std::string_view synopsis;  // the arguments after the name, as the usage line shows them
    std::string_view summary;   // what the command does, one line
    std::span<const CommandOption> options;
};

struct CommandLine {
    std::vector<std::string> paths{};
    std::string modules{};  // the module set's root
    bool dump = false;
    std::string output{};
    std::string entryPackage{};   // of --main
    std::string entryFunction{};  // of --main
    std::vector<std::string> programArguments{};
};

// "usage: veskc NAME SYNOPSIS" and the summary.
[[nodiscard]] std::string usageOf(const CommandSyntax& syntax);

// The outcome of reading a command's arguments: a command line to run, or the
// exit status after the usage was printed (0 for --help on `out`, 2 for a wrong
// command line on `err`).
struct ReadCommand {
    std::optional<CommandLine> line;
    int status = 0;
};

[[nodiscard]] ReadCommand readCommandLine(const CommandSyntax& syntax, std::span<const std::string> arguments,
                                          std::string modules, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
