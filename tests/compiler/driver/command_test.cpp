/*
 * Runs the veskc executable as a child process and checks its exit status, output and error text.
 * ProgramFolders lays out one small program on disk, a Situation supplies the path arguments that
 * reach it, commandLine wraps those in a Command's own options, and runChild executes the result.
 * The parameterized tests repeat this for five commands, so they must agree on how a folder is
 * found and how errors are worded. Status 0 means success, 1 a problem with the program or its
 * path, and 2 a wrong command line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"

// `veskc` as its users run it: every command reads a program folder the same
// way, wherever the folder lies and however it is reached.
namespace {

namespace fs = std::filesystem;
using vesk::testing::ChildOutcome;
using vesk::testing::runChild;
using vesk::testing::TemporaryFolder;

constexpr std::string_view manifest =
    "public fun manifest(): Module {\n"
    "    return module(name: \"greeting\", version: 1, dependencies: [dependency(repository: \"vesk\", name: \"std\", "
    "version: 1)])\n}\n";
constexpr std::string_view validMain = "package greeting\n\npublic fun main() {\n    printLine(\"hello\")\n}\n";
// A syntax error, which every command reports.
constexpr std::string_view brokenMain = "package greeting\n\npublic fun main() {\n    printLine(\"hello\" +)\n}\n";

// Creates missing parent folders too. Each stream is a temporary that closes at the end of its
// statement, so the text is on disk before a child process starts.
void writeProgram(const fs::path& folder, std::string_view main) {
    fs::create_directories(folder);
    std::ofstream(folder / "module.vesk") << manifest;
    std::ofstream(folder / "main.vesk") << main;
}

// One program folder reached five ways. Folders: outside/greeting (outside
// the project's module set), root/ (a copy of the module set with
// root/greeting in it), and links to both.
class ProgramFolders {
public:
    explicit ProgramFolders(std::string_view main) {
        const fs::path& base = folder_.path();
        writeProgram(base / "outside" / "greeting", main);
        // The module set is copied so that the program can be written inside a module root without
        // touching the project's own folder.
        fs::copy(VESK_MODULES_DIR, base / "root", fs::copy_options::recursive);
        writeProgram(base / "root" / "greeting", main);
        fs::create_directory_symlink(base / "outside" / "greeting", base / "program-link");
        fs::create_directory_symlink(base / "root", base / "root-link");
    }

    [[nodiscard]] const fs::path& base() const noexcept { return folder_.path(); }

private:
    TemporaryFolder folder_;
};

struct Situation {
    const char* name;
    // A function rather than a ready list, because the temporary base folder is known only once a
    // test runs. The fs::path values in the lists convert to std::string implicitly, which relies
    // on a platform whose native path string is std::string, such as Linux.
    std::vector<std::string> (*arguments)(const fs::path& base);  // --modules and the path
    // Relative to the base and free of the links above, since diagnostics are expected to name
    // this place and not the path that was typed.
    const char* folder;                                             // where the program's texts really are
};

const Situation situations[] = {
    {"outside the module set", [](const fs::path& b) { return std::vector<std::string>{(b / "outside/greeting")}; },
     "outside/greeting"},
    {"inside the module set",
     [](const fs::path& b) {
         return std::vector<std::string>{"--modules", (b / "root"), (b / "root/greeting")};
     },
     "root/greeting"},
    {"through a link to the folder", [](const fs::path& b) { return std::vector<std::string>{(b / "program-link")}; },
     "outside/greeting"},
    {"inside, through a link to the module root",
     [](const fs::path& b) {
         return std::vector<std::string>{"--modules", (b / "root"), (b / "root-link/greeting")};
     },
     "root/greeting"},
    {"inside a module root given through a link",
     [](const fs::path& b) {
         // The reverse of the case before: here the root goes through the link and the program
         // does not. It also names main.vesk itself instead of its folder, which must select the
         // same program.
         return std::vector<std::string>{"--modules", (b / "root-link"), (b / "root/greeting/main.vesk")};
     },
     "root/greeting"},
};

// The command's arguments before the paths, and after them.
struct Command {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Command's namespace;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

// Puts the pieces in the order executable, command, options before, paths, options after. For
// build this gives "veskc build --output <base>/program.vart <paths>", for run "veskc run <paths>
// --main greeting.main".
std::vector<std::string> commandLine(const Command& command, const std::vector<std::string>& paths,
                                     const fs::path& base) {
    std::vector<std::string> line{VESKC_PATH, command.name};
    line.insert(line.end(), command.before.begin(), command.before.end());
    line.insert(line.end(), paths.begin(), paths.end());
    line.insert(line.end(), command.after.begin(), command.after.end());
    for (std::string& argument : line) {
        // Commands are set up before any temporary folder exists, so the output path is a token
        // until now. It resolves to the same file for each situation of a test, which means build
        // has to cope with writing over its earlier result.
        if (argument == "@OUT@") {
            argument = (base / "program.vart").string();
        }
    }
    return line;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: an empty one matches at each step and
// the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class EveryCommand : public testing::TestWithParam<Command> {};

TEST_P(EveryCommand, ReadsAValidProgramFolderWhereverItLies) {
    const ProgramFolders folders(validMain);
    for (const Situation& situation : situations) {
        const ChildOutcome outcome =
            runChild(commandLine(GetParam(), situation.arguments(folders.base()), folders.base()), folders.base());
        EXPECT_EQ(outcome.status, 0) << situation.name << "\n" << outcome.error;
        EXPECT_EQ(outcome.error, "") << situation.name;
        // The string_view makes this compare characters; two const char* would compare addresses.
        // Output is checked for run alone, as the other commands do not execute the program.
        if (std::string_view(GetParam().name) == "run") {
            EXPECT_EQ(outcome.output, "hello\n") << situation.name;
        }
    }
}

TEST_P(EveryCommand, ReportsTheSameDiagnosticsWhereverTheFolderLies) {
    const ProgramFolders folders(brokenMain);
    for (const Situation& situation : situations) {
        const ChildOutcome outcome =
            runChild(commandLine(GetParam(), situation.arguments(folders.base()), folders.base()), folders.base());
        EXPECT_EQ(outcome.status, 1) << situation.name;
        // Resolves links in the temporary path itself as well, because the system's temporary
        // folder may be reached through one. Replacing the result by a token lets a single
        // expected text serve all five situations.
        const fs::path real = fs::canonical(folders.base() / situation.folder);
        // Column 24 is the closing parenthesis: 4 spaces, 10 characters of "printLine(", 7 of the
        // string, a space and the plus sign come before it. The whole error text is compared, so a
        // second diagnostic or a stray line also fails.
        EXPECT_EQ(replaced(outcome.error, real.string(), "@DIR@"),
                  "@DIR@/main.vesk:4:24: error[VESK-COMPILE-EXPECTED-EXPRESSION]: expected an expression, found ')'\n"
                  "        printLine(\"hello\" +)\n"
                  "                           ^\n"
                  "1 error\n")
            << situation.name;
    }
}

TEST_P(EveryCommand, RefusesAMissingPathOrOneInNoModuleFolder) {
    const TemporaryFolder folder;
    const fs::path missing = folder.path() / "missing";
    const ChildOutcome absent = runChild(commandLine(GetParam(), {missing}, folder.path()), folder.path());
    EXPECT_EQ(absent.status, 1);
    // The path is echoed as it was given, not resolved, since there is nothing on disk to resolve.
    EXPECT_EQ(absent.error, "veskc: " + missing.string() + ": no such file or folder\n");
    const fs::path loose = folder.path() / "loose.vesk";
    // The text is valid and the file exists, so the refusal can only come from its place: no
    // module.vesk lies beside it.
    std::ofstream(loose) << validMain;
    const ChildOutcome outside = runChild(commandLine(GetParam(), {loose}, folder.path()), folder.path());
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.error.find("nor in a module folder"), std::string::npos) << outside.error;
}

TEST_P(EveryCommand, PrintsItsUsageAndRefusesUnknownOptions) {
    const TemporaryFolder folder;
    // Built by hand because commandLine would add the command's own options, and help has to work
    // without them or a path.
    const ChildOutcome help = runChild({VESKC_PATH, GetParam().name, "--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: veskc " + std::string(GetParam().name) + " ")) << help.output;
    const ChildOutcome unknown =
        runChild(commandLine(GetParam(), {"--verbose", VESK_MODULES_DIR}, folder.path()), folder.path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.error.starts_with("veskc " + std::string(GetParam().name) + ": unknown option --verbose\n"))
        << unknown.error;
}

// Each EveryCommand test runs once per entry, and the lambda puts the command into the test's
// name. GoogleTest requires these names to be unique and free of characters such as dashes.
INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand,
                         testing::Values(Command{"parse", {}, {}}, Command{"check", {}, {}}, Command{"lower", {}, {}},
                                         Command{"build", {"--output", "@OUT@"}, {}},
                                         Command{"run", {}, {"--main", "greeting.main"}}),
                         [](const testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

TEST(Veskc, AWrongCommandLineIsStatusTwo) {
    const TemporaryFolder folder;
    // In order: no command, an unknown command, no path, build without --output, a --main value
    // without a dot, and --modules without its value. The first element spells out its type so
    // that the list's element type can be deduced.
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{VESKC_PATH}, {VESKC_PATH, "compile", VESK_MODULES_DIR},
          {VESKC_PATH, "check"}, {VESKC_PATH, "build", VESK_MODULES_DIR},
          {VESKC_PATH, "run", VESK_MODULES_DIR, "--main", "nodot"}, {VESKC_PATH, "check", "--modules"}}) {
        EXPECT_EQ(runChild(line, folder.path()).status, 2) << line.size();
    }
}

// parse --dump prints each text's tree in path order, and only .vesk texts.
TEST(Veskc, ParseDumpsTheTreesOfTheSelectedTexts) {
    const ProgramFolders folders(validMain);
    const fs::path program = folders.base() / "outside" / "greeting";
    std::ofstream(program / "notes.txt") << "not a module text {";
    const ChildOutcome outcome = runChild({VESKC_PATH, "parse", "--dump", program.string()}, folders.base());
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    const std::string real = fs::canonical(program).string();
    // Headings carry the resolved path, hence the canonical call above. Matching the tree's first
    // line together with the heading shows that the tree follows directly.
    const std::size_t main = outcome.output.find("== " + real + "/main.vesk\nroot: File");
    EXPECT_NE(main, std::string::npos) << outcome.output;
    EXPECT_LT(main, outcome.output.find("== " + real + "/module.vesk\n"));
    EXPECT_NE(outcome.output.find("FunctionDecl public 'main'"), std::string::npos);
    EXPECT_EQ(outcome.output.find("notes.txt"), std::string::npos);
    // The program depends on std, but a module read merely as a dependency must not be dumped.
    EXPECT_EQ(outcome.output.find("== " + fs::canonical(VESK_MODULES_DIR).string()), std::string::npos);
}

}  // namespace
