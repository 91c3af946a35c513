/*
 * Runs small programs through NativeApplicationMain and checks the exit status, the text reports
 * and the execution context that come out. The in-process tests go through Process, which wraps a
 * lambda as the program's main and collects output in memory writers, so a report can be compared
 * byte for byte. The tests of the process entry fork a child instead, because they replace
 * standard descriptors and the working directory and need a real exit code. The doubles of one
 * Process share an event log, whose last entry shows that the runtime was closed after success and
 * after failure alike.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include "execution/failure_text.hpp"
#include "execution/memory_writer.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/test_programs.hpp"

namespace vesk::runtime {
namespace {

using execution::ExecutionState;
using testing::EventLog;
using testing::MemoryWriter;

// A failure chain link with a chosen message and recorded host frames.
class TracedFailure final : public base::Failure, public execution::HostStackTrace {
public:
    // The cause has to exist before the link that wraps it, so a chain is built from its innermost
    // link outwards; a null cause ends the chain.
    TracedFailure(std::optional<std::string> message, std::vector<std::string> frames, std::exception_ptr cause)
        : Failure(std::move(message), std::move(cause)), frames_(std::move(frames)) {}
    // The reference points into this exception object and is valid only as long as the exception
    // lives.
    const std::vector<std::string>& stackFrames() const noexcept override { return frames_; }

private:
    std::vector<std::string> frames_;
};

// Members are initialised in the order they are declared, so the log and the writers have to stand
// before host, whose initialiser uses them. A test may change host up to the moment it calls run.
struct Process {
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<MemoryWriter> output = std::make_shared<MemoryWriter>();
    std::shared_ptr<MemoryWriter> error = std::make_shared<MemoryWriter>();
    // Kept apart from error so that a test can tell the failure report, which goes to error, from
    // the error stream that the program sees in its context.
    std::shared_ptr<MemoryWriter> contextError = std::make_shared<MemoryWriter>();
    // By default LOCALAPPDATA is set and VESK_APPLICATION_EXECUTABLE is not, so the log folder
    // takes its last part from executablePath: veyport.exe gives "veyport".
    HostProcess host{
        .environment = {{"LOCALAPPDATA", "/data/local"}, {"HOME", "/home/agent"}},
        .workingDirectory = "/work/here",
        .executablePath = "/opt/veyport/bin/veyport.exe",
        .output = output,
        .error = error,
        .contextError = contextError,
        .input = std::make_shared<execution::EmptyInput>(),
        .platform = execution::PlatformServices::placeholder(),
    };

    // Runs a program whose main is `body`; returns the status.
    std::int32_t run(std::function<void(ExecutionState&)> body, bool runtimeCloseFails = false, bool windowed = true) {
        // The runtime is new for each run but the log is shared, so the events of several runs in
        // one test add up in the same log.
        const auto runtime = std::make_shared<testing::RecordingRuntime>(log, runtimeCloseFails);
        const NativeApplicationProgram program(testing::preparedOf(std::move(body)),
                                               std::make_shared<testing::RecordingLinkage>(runtime),
                                               "veyport.desktop", windowed);
        return NativeApplicationMain::run(program, {"--flag"}, host);
    }

    // The context of a successful run, as main saw it.
    std::shared_ptr<const execution::ExecutionContext> contextOfRun() {
        // Main stores a shared pointer here, which keeps the context alive after the run has
        // ended. Capturing by reference works because run executes main before it returns.
        std::shared_ptr<const execution::ExecutionContext> seen;
        EXPECT_EQ(run([&](ExecutionState& state) { seen = state.contextPointer(); }), 0);
        return seen;
    }
};

TEST(NativeApplicationMain, EnvironmentCopyGetsTheWindowedLogDirectory) {
    Process process;
    // The variable wins over host.executablePath, so the log folder ends in Agent and not in
    // veyport.
    process.host.environment["VESK_APPLICATION_EXECUTABLE"] = "/apps/tool/Agent.exe";
    // This value is replaced in the environment that main sees, while the host's own map keeps it,
    // as the check further down shows. The run therefore works on a copy.
    process.host.environment["VESK_WINDOWED_LOG_DIRECTORY"] = "/somewhere/else";
    const auto context = process.contextOfRun();
    EXPECT_EQ(context->environment().at("VESK_WINDOWED_LOG_DIRECTORY"), "/data/local/Programs/Vesk/log/Agent");
    EXPECT_EQ(context->environment().at("HOME"), "/home/agent");
    EXPECT_EQ(context->applicationDirectory(), std::filesystem::path("/apps/tool"));
    EXPECT_EQ(context->applicationPackage(), "veyport.desktop");
    EXPECT_EQ(context->arguments(), (std::vector<std::string>{"--flag"}));
    // Compares pointers: the context must hold the very writer passed as contextError, not the one
    // for reports.
    EXPECT_EQ(context->error(), process.contextError);
    EXPECT_EQ(process.host.environment.at("VESK_WINDOWED_LOG_DIRECTORY"), "/somewhere/else");
    EXPECT_EQ(process.log->events().back(), "runtime closed");
}

// LOCALAPPDATA is set here too, so the windowed flag, the last argument of run, is the sole reason
// that no log directory is added.
TEST(NativeApplicationMain, ProgramThatIsNotWindowedKeepsTheEnvironmentAsItIs) {
    Process process;
    std::shared_ptr<const execution::ExecutionContext> seen;
    EXPECT_EQ(process.run([&](ExecutionState& state) { seen = state.contextPointer(); }, false, false), 0);
    EXPECT_EQ(seen->environment(), process.host.environment);
}

// Covers the order of fallbacks for the base folder: LOCALAPPDATA, then XDG_STATE_HOME if it is
// absolute, then .local/state below HOME.
TEST(NativeApplicationMain, MissingLocalAppDataUsesTheStateFolderStandIn) {
    Process process;
    process.host.environment.erase("LOCALAPPDATA");
    process.host.environment["XDG_STATE_HOME"] = "/state";
    EXPECT_EQ(process.contextOfRun()->environment().at("VESK_WINDOWED_LOG_DIRECTORY"),
              "/state/Programs/Vesk/log/veyport");
    process.host.environment["XDG_STATE_HOME"] = "relative/state";  // not absolute: ignored
    EXPECT_EQ(process.contextOfRun()->environment().at("VESK_WINDOWED_LOG_DIRECTORY"),
              "/home/agent/.local/state/Programs/Vesk/log/veyport");
    // A value of blanks counts as missing. With XDG_STATE_HOME erased as well, the lookup goes on
    // to HOME.
    process.host.environment["LOCALAPPDATA"] = "  ";
    process.host.environment.erase("XDG_STATE_HOME");
    EXPECT_EQ(process.contextOfRun()->environment().at("VESK_WINDOWED_LOG_DIRECTORY"),
              "/home/agent/.local/state/Programs/Vesk/log/veyport");
}

TEST(NativeApplicationMain, ExecutableBaseNameDropsAFinalExeInAnyCase) {
    struct Case {
        // Empty optional means the variable is unset, which differs from an empty value: unset
        // falls back to the executable path and gives "veyport", while "" gives an empty name.
        std::optional<std::string> variable;
        std::string expected;
    };
    // Only one ".exe" at the very end is dropped, so "agent.exe.bak" stays whole. A trailing slash
    // is ignored, which makes "/apps/tool/" yield "tool", and "/" leaves no name at all.
    const std::vector<Case> cases = {
        {std::nullopt, "veyport"},        {"/apps/Agent.EXE", "Agent"},      {"/apps/Agent.Exe", "Agent"},
        {"/apps/agent.exe.bak", "agent.exe.bak"}, {"Agent", "Agent"},       {"", ""},
        {"/apps/tool/", "tool"},          {"   ", ""},                       {"/", ""},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment;
        if (c.variable) {
            environment["VESK_APPLICATION_EXECUTABLE"] = *c.variable;
        }
        EXPECT_EQ(executableBaseName(environment, "/opt/veyport.exe"), c.expected) << c.variable.value_or("(unset)");
    }
    // An empty base name adds no path component, so the directory ends at "log" without a trailing
    // separator.
    EXPECT_EQ(windowedLogDirectory({{"LOCALAPPDATA", "/l"}, {"VESK_APPLICATION_EXECUTABLE", ""}}, "/x", "/w"),
              std::filesystem::path("/l/Programs/Vesk/log"));
}

TEST(NativeApplicationMain, ApplicationDirectoryFollowsTheExecutableVariableOrTheWorkingDirectory) {
    const std::filesystem::path working = "/work/here";
    struct Case {
        std::optional<std::string> variable;
        std::filesystem::path expected;
    };
    // Unset, empty and blank values all give the working directory. A relative value is resolved
    // against it and normalised: "bin/../app/./Agent" becomes /work/here/app/Agent, whose parent
    // is /work/here/app. For "/Agent" the parent is the root.
    const std::vector<Case> cases = {
        {std::nullopt, working},
        {"", working},
        {" \t", working},
        {"/apps/tool/Agent.exe", "/apps/tool"},
        {"bin/../app/./Agent", "/work/here/app"},
        {"/Agent", "/"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment;
        if (c.variable) {
            environment["VESK_APPLICATION_EXECUTABLE"] = *c.variable;
        }
        EXPECT_EQ(NativeApplicationMain::applicationDirectory(environment, working), c.expected)
            << c.variable.value_or("(unset)");
    }
}

TEST(NativeApplicationMain, ExitStatusOfTheRunIsReturnedAndTheOutputFlushed) {
    Process process;
    // Main returns normally here; the status comes from the value it stored in the context.
    EXPECT_EQ(process.run([](ExecutionState& state) { state.context().exitStatus().store(3); }), 3);
    // At least one flush is required and the exact number is left open, so additional flushes do
    // not break the test.
    EXPECT_GE(process.output->flushes(), 1);
    EXPECT_GE(process.contextError->flushes(), 1);
    // A status other than zero is no failure in itself and prints no report.
    EXPECT_EQ(process.error->text(), "");
}

TEST(NativeApplicationMain, EscapingVeskFailurePrintsTheFixedReport) {
    Process process;
    const auto status = process.run([](ExecutionState&) {
        throw testing::GuestFailure("proxy list is invalid", "file:///veyport/desktop/main.vesk", 12, 7);
    });
    EXPECT_EQ(status, 1);
    // The thrown exception gives the headline and the location, and then appears again with its
    // type name as the first entry of the cause chain.
    EXPECT_EQ(process.error->text(),
              "error[VESK-RUNTIME-0007]: proxy list is invalid\n"
              " --> file:///veyport/desktop/main.vesk:12:7\n"
              "Caused by: vesk::testing::GuestFailure: proxy list is invalid\n");
    EXPECT_EQ(process.log->events().back(), "runtime closed");
}

// A translator-free run failing with the given VeskExecutionException.
std::string reportOf(execution::VeskExecutionException failure) {
    Process process;
    EXPECT_EQ(process.run([&](ExecutionState&) { throw failure; }), 1);
    return process.error->text();
}

// A missing message is printed as "null", the location line appears even with line and column
// zero, and a null cause gives no "Caused by" line.
TEST(NativeApplicationMain, ReportWithoutLocationOrMessage) {
    EXPECT_EQ(reportOf(execution::VeskExecutionException(execution::RuntimeErrorCode::CANCELLED, std::nullopt,
                                                         "vesk:unknown", 0, 0, {}, nullptr)),
              "error[VESK-RUNTIME-0005]: null\n --> vesk:unknown:0:0\n");
}

TEST(NativeApplicationMain, CauseChainIsCutAtEightAndFramesShownOnlyWithoutMessage) {
    std::exception_ptr chain;
    // Counts down so that "cause 1" ends up outermost, wrapping "cause 2" and so on to "cause 10".
    for (int i = 10; i >= 1; --i) {
        chain = std::make_exception_ptr(TracedFailure("cause " + std::to_string(i), {"frame"}, chain));
    }
    std::vector<std::string> frames;
    for (int i = 0; i < 20; ++i) {
        frames.push_back("f" + std::to_string(i));
    }
    // This link becomes the outermost cause and counts as the first of the eight. Its blank
    // message is treated as none, which is why its frames are printed.
    chain = std::make_exception_ptr(TracedFailure(std::string(" "), frames, chain));
    const std::string report = reportOf(execution::VeskExecutionException(
        execution::RuntimeErrorCode::JAR_BINDING, std::string("host call failed"), "file:///a.vesk", 1, 2, {}, chain));
    std::string expected = "error[VESK-RUNTIME-0008]: host call failed\n --> file:///a.vesk:1:2\n";
    expected += "Caused by: vesk::runtime::(anonymous namespace)::TracedFailure\n";
    // Twelve of the twenty frames are printed, f0 to f11, and the rest are left out without a
    // marker.
    for (int i = 0; i < 12; ++i) {
        expected += "  at f" + std::to_string(i) + "\n";
    }
    // Seven more links fill the limit of eight, so causes 8, 9 and 10 are missing. Those shown
    // have a message, so their "frame" entry is not printed.
    for (int i = 1; i <= 7; ++i) {
        expected += "Caused by: vesk::runtime::(anonymous namespace)::TracedFailure: cause " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(report, expected);
}

// A failure that is neither a guest failure nor a VeskExecutionException has no code or location
// to show. This report writes the type name with dots, unlike the "::" in the cause lines.
TEST(NativeApplicationMain, OtherFailuresGetTheLastResortReportAndStatusOne) {
    Process process;
    EXPECT_EQ(process.run([](ExecutionState&) { throw base::StateError(std::string("tables broken")); }), 1);
    EXPECT_EQ(process.error->text(), "Exception in thread \"main\" vesk.base.StateError: tables broken\n");
}

// The second argument of run makes closing the runtime fail as well; the first line of the report
// must still come from the failure of main.
TEST(NativeApplicationMain, RuntimeCloseFailureDoesNotHideTheRunsFailure) {
    Process process;
    const auto status =
        process.run([](ExecutionState&) { throw testing::GuestFailure("boom", "file:///m.vesk", 1, 1); }, true);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(process.error->text().starts_with("error[VESK-RUNTIME-0007]: boom\n")) << process.error->text();
}

void failingMain(ExecutionState&) { throw testing::GuestFailure("bad", "file:///p.vesk", 4, 2); }

// Runs the process entry with `body` as the program's main in a child process
// whose standard error is a pipe, after `prepare` ran in the child; returns
// the exit status and what reached standard error.
std::pair<int, std::string> runEntryInChild(const std::function<void()>& prepare,
                                            std::function<void(ExecutionState&)> body = failingMain) {
    // The pipe is created before the fork so that parent and child share it; each side then closes
    // the end it does not use.
    int errorPipe[2];
    EXPECT_EQ(::pipe(errorPipe), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::close(errorPipe[0]);
        // Runs in the child, so changes to its descriptors or working directory do not reach the
        // test process.
        prepare();
        const NativeApplicationProgram program(
            testing::preparedOf(std::move(body)),
            std::make_shared<testing::RecordingLinkage>(execution::JarBindingRuntime::placeholder()), "veyport.desktop",
            true);
        // The child leaves through _exit, so it does not return into the test framework or flush
        // stdio buffers inherited from the parent.
        const char* const argv[] = {"veyport", "x"};
        ::_exit(NativeApplicationMain::main(program, 2, argv, execution::PlatformServices::placeholder()));
    }
    ::close(errorPipe[1]);
    // The parent has just closed its own write end. While that stayed open, read would not see the
    // end of the pipe and the loop below would hang.
    std::string report;
    char buffer[256];
    for (ssize_t count; (count = ::read(errorPipe[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(errorPipe[0]);
    // Waiting comes after the pipe is drained, because a child with more output than the pipe
    // holds would block in write and not exit.
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended abnormally, status " << status;
    // A child ended by a signal gives -1, which cannot be mistaken for an exit status, as those
    // lie between 0 and 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, report};
}

TEST(NativeApplicationMain, ProcessEntryReportsOnStandardErrorAndExitsWithOne) {
    const auto [status, report] = runEntryInChild([] {});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report,
              "error[VESK-RUNTIME-0007]: bad\n --> file:///p.vesk:4:2\nCaused by: vesk::testing::GuestFailure: bad\n");
}

TEST(NativeApplicationMain, ProcessEntryInADeletedWorkingDirectoryReportsAndExitsWithOne) {
    // mkdtemp replaces the six X characters in place, so the path has to be a mutable string.
    std::string folder = (std::filesystem::temp_directory_path() / "vesk-gone-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // The child has to enter the folder before removing it, which leaves it in a working directory
    // that no longer exists. Status 99 tells a failed setup from the expected 1.
    const auto [status, report] = runEntryInChild([&folder] {
        if (::chdir(folder.c_str()) != 0 || ::rmdir(folder.c_str()) != 0) {
            ::_exit(99);
        }
    });
    // Cleans up if the child stopped before its rmdir; if the folder is already gone, this does
    // nothing.
    std::filesystem::remove(folder);
    EXPECT_EQ(status, 1);
    // The program's main would fail with a VESK-RUNTIME report, so this prefix shows that the
    // entry failed in another way. The rest of the text is left open.
    EXPECT_TRUE(report.starts_with("Exception in thread \"main\" ")) << report;
}

TEST(NativeApplicationMain, OutputToAReaderThatWentAwayIsLostWithoutEndingTheProcess) {
    const auto [status, report] = runEntryInChild(
        [] {
            // Once the read end is closed, writing to standard output raises SIGPIPE, whose
            // default action ends the process. The helper would then return -1 and not the
            // expected 0.
            int output[2];
            if (::pipe(output) != 0 || ::dup2(output[1], STDOUT_FILENO) < 0) {
                ::_exit(99);
            }
            ::close(output[0]);  // nobody reads standard output any more
            ::close(output[1]);
        },
        [](ExecutionState& state) {
            state.context().output()->write("first line\n");
            state.context().output()->write("second line\n");
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace vesk::runtime
