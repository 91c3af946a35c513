/*
 * Runs real commands through PosixProcessRunner and checks the result it returns or the exception
 * it throws. Small helpers build the request and its time limit, so that a test mainly states a
 * shell script and the expected outcome. Tests about killing let the script print process ids,
 * read these back from the captured output and ask the system whether the processes still run. The
 * scripts need the usual POSIX tools, such as sh, printf, head and sleep.
 */
#include "platform/process/posix_process_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "execution/thread_interrupt.hpp"
#include "platform/process/process_tree.hpp"

namespace vesk::platform::process {
namespace {

using namespace std::chrono_literals;
using truffle::OperationControl;
using truffle::PlatformDuration;

// The runtime's main ignores SIGPIPE; the runner relies on it.
const bool sigpipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// `maximumOutputBytes` bounds stdout and stderr separately: with 16, a run may keep the 4 bytes
// "done" of one and 16 bytes of the other.
ProcessRequest shell(const std::string& script, std::int32_t maximumOutputBytes = 1024,
                     std::string_view input = {}) {
    return {"sh", {"-c", script}, std::filesystem::current_path(), {}, bytesOf(input), maximumOutputBytes};
}

// The duration is given as seconds and nanoseconds, so {0, 300'000'000} is 300 ms. The default
// signal never asks for cancellation, which leaves the timeout as the one limit.
OperationControl within(PlatformDuration timeout, truffle::CancellationSignal signal = [] { return false; }) {
    return OperationControl(std::move(signal), timeout);
}

// The ten seconds only bound a run that hangs; tests about deadlines pass their own.
ProcessResult run(const ProcessRequest& request, PlatformDuration timeout = {10, 0}) {
    return PosixProcessRunner().run(request, within(timeout));
}

// Extraction stops at the first text that is not a number, so a script read this way must print
// nothing but ids.
std::vector<pid_t> pidsIn(const std::vector<std::uint8_t>& output) {
    std::istringstream lines(textOf(output));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; lines >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

// A killed process may linger briefly until its new parent reaps it.
bool endsSoon(pid_t pid) {
    // Polls for at most two seconds, far less than the 30 seconds the scripts' sleeps last, so a
    // sleep that was not killed cannot pass by ending on its own.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (isRunning({pid, std::nullopt})) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One script with what is expected of it. The expected texts are the kept beginning of each
// stream, and the flags tell whether anything beyond the budget was dropped.
struct OutputCase {
    const char* name;
    const char* script;
    std::int32_t budget;
    const char* input;
    std::int32_t exitCode;
    std::string stdout_;
    bool stdoutTruncated;
    std::string stderr_;
    bool stderrTruncated;
};

TEST(PosixProcessRunner, ExitsWithStatusAndBoundedOutput) {
    // Without this, writing to a child that no longer reads would end the whole test process by a
    // signal instead of giving the runner an error.
    ASSERT_TRUE(sigpipeIgnored);
    // With a budget of 10, ten digits are complete and an eleventh byte is dropped and sets the
    // flag. The rows with 4,000,000 bytes exceed what a pipe holds: if stderr were read only after
    // stdout had ended, head would block and "done" would never be printed. The zero bytes are
    // built with a count, as a plain literal would end at the first of them.
    const OutputCase cases[] = {
        {"exit status is a result", "exit 3", 64, "", 3, "", false, "", false},
        {"stdout at the budget", "printf 0123456789", 10, "", 0, "0123456789", false, "", false},
        {"stdout one over", "printf 0123456789A", 10, "", 0, "0123456789", true, "", false},
        {"stderr one over", "printf 0123456789A >&2", 10, "", 0, "", false, "0123456789", true},
        {"zero budget", "printf x; printf y >&2", 0, "", 0, "", true, "", true},
        {"megabytes of stderr drained while stdout is read",
         "head -c 4000000 /dev/zero >&2; printf done", 16, "", 0, "done", false, std::string(16, '\0'), true},
        {"megabytes of stdout drained", "head -c 4000000 /dev/zero; exit 1", 3, "", 1, std::string(3, '\0'), true,
         "", false},
        {"input reaches the child", "cat; exit 7", 64, "hello\n", 7, "hello\n", false, "", false},
        {"ended by a signal: 128 + its number", "printf x; kill -TERM $$", 64, "", 128 + SIGTERM, "x", false, "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(shell(c.script, c.budget, c.input));
        EXPECT_EQ(result.outcome, ProcessOutcome::EXITED);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(textOf(result.stdout_), c.stdout_);
        EXPECT_EQ(result.stdoutTruncated, c.stdoutTruncated);
        EXPECT_EQ(textOf(result.stderr_), c.stderr_);
        EXPECT_EQ(result.stderrTruncated, c.stderrTruncated);
    }
}

TEST(PosixProcessRunner, ArgumentsKeepTheirBoundariesWithoutAShell) {
    // printf repeats its format for each remaining argument, so every argument ends in a bar and
    // the empty one shows as two bars in a row. A shell in between would have expanded $HOME and
    // the star and split at the semicolon.
    const ProcessRequest request("printf", {"%s|", "a b", "c\"d", "'e'", "", "$HOME;*"},
                                 std::filesystem::current_path(), {}, {}, 1024);
    const auto result = run(request);
    EXPECT_EQ(textOf(result.stdout_), "a b|c\"d|'e'||$HOME;*|");
}

TEST(PosixProcessRunner, EnvironmentEntriesAreSetOverTheInheritedOnes) {
    ::setenv("VESK_TEST_INHERITED", "kept", 1);
    ::setenv("VESK_TEST_REPLACED", "old", 1);
    // The three variables cover a value inherited unchanged, one replaced and one added; the
    // quotes in the script keep the space in "a b".
    const ProcessRequest request("sh", {"-c", R"(printf '%s %s %s' "$VESK_TEST_INHERITED" "$VESK_TEST_REPLACED" "$VESK_TEST_ADDED")"},
                                 std::filesystem::current_path(),
                                 {{"VESK_TEST_REPLACED", "new"}, {"VESK_TEST_ADDED", "a b"}}, {}, 1024);
    EXPECT_EQ(textOf(run(request).stdout_), "kept new a b");
}

TEST(PosixProcessRunner, RunsInTheRequestedDirectory) {
    // `pwd -P` prints the path with symbolic links resolved, so the expected path must be resolved
    // too where the temporary directory is reached through a link.
    const auto directory = std::filesystem::canonical(std::filesystem::temp_directory_path());
    const ProcessRequest request("sh", {"-c", "pwd -P"}, directory, {}, {}, 1024);
    EXPECT_EQ(textOf(run(request).stdout_), directory.string() + "\n");
}

// Both shells wait for their children, so nothing ends before the deadline. A kill that reached
// only the direct child would leave the sleeps running, and the id checks would find them.
TEST(PosixProcessRunner, TimeoutKillsTheWholeTree) {
    // The child, two children of it and a grandchild print their ids, then sleep.
    const auto request =
        shell("sleep 30 & echo $!; sh -c 'sleep 30 & echo $!; wait' & echo $!; echo $$; wait", 1024);
    // Long enough for a loaded machine to start all four before the deadline.
    const auto result = run(request, {3, 0});
    EXPECT_EQ(result.outcome, ProcessOutcome::TIMED_OUT);
    // The shell may end by itself once its children are killed, before its own kill.
    EXPECT_TRUE(result.exitCode.has_value());
    const auto pids = pidsIn(result.stdout_);
    ASSERT_EQ(pids.size(), 4U) << textOf(result.stdout_);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(endsSoon(pid)) << pid;
    }
}

TEST(PosixProcessRunner, BackgroundChildHoldingTheOutputIsKilledAtTheDeadline) {
    // The shell exits with 0 at once, but the sleep has inherited its output pipe and keeps it
    // open. The run therefore waits on for the end of the output and times out, with the shell's
    // exit code still reported.
    const auto result = run(shell("sleep 30 & echo $!"), {0, 300'000'000});
    EXPECT_EQ(result.outcome, ProcessOutcome::TIMED_OUT);
    EXPECT_EQ(result.exitCode, 0);
    const auto pids = pidsIn(result.stdout_);
    ASSERT_EQ(pids.size(), 1U);
    EXPECT_TRUE(endsSoon(pids[0]));
}

TEST(PosixProcessRunner, CompletedRunLeavesDetachedBackgroundWorkAlone) {
    // Here the sleep has all three streams redirected, so the pipes close with the shell and the
    // run completes. The sleep must survive that; the test then kills it itself so that it does
    // not linger.
    const auto result = run(shell("sleep 30 </dev/null >/dev/null 2>&1 & echo $!"));
    EXPECT_EQ(result.outcome, ProcessOutcome::EXITED);
    const auto pids = pidsIn(result.stdout_);
    ASSERT_EQ(pids.size(), 1U);
    EXPECT_TRUE(isRunning({pids[0], std::nullopt}));
    ::kill(pids[0], SIGKILL);
}

TEST(PosixProcessRunner, SpentDeadlineStartsNothing) {
    // The file would exist if the shell had run even briefly; the process id in its name keeps
    // test processes running at the same time apart.
    const auto marker = std::filesystem::temp_directory_path() / ("vesk-process-" + std::to_string(::getpid()));
    const auto result = run(shell("touch '" + marker.string() + "'"), {0, 0});
    EXPECT_EQ(result, (ProcessResult{ProcessOutcome::TIMED_OUT, std::nullopt, {}, {}, false, false}));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(PosixProcessRunner, InterruptionAndCancellationEndTheRunAsCancelled) {
    struct Case {
        const char* name;
        bool byInterrupt;
    };
    for (const auto& c : {Case{"interrupt of the calling thread", true}, Case{"cancellation signal", false}}) {
        SCOPED_TRACE(c.name);
        // Taken on the test's own thread, since that is the thread blocked in `run` and the one to
        // interrupt.
        auto interrupt = execution::ThreadInterrupt::current();
        std::atomic<bool> cancelled = false;
        // Declared after what it captures by reference, so its joining destructor runs before
        // `interrupt` and `cancelled` go away.
        std::jthread canceller([&] {
            std::this_thread::sleep_for(50ms);
            if (c.byInterrupt) {
                interrupt->interrupt();
            } else {
                cancelled = true;
            }
        });
        const auto result = PosixProcessRunner().run(
            shell("sleep 30"), within({10, 0}, [&] { return cancelled.load(); }));
        EXPECT_EQ(result.outcome, ProcessOutcome::CANCELLED);
        EXPECT_EQ(result.exitCode, 128 + SIGKILL);
        // The interrupt was consumed while polling and is set again for the caller.
        EXPECT_EQ(interrupt->clear(), c.byInterrupt);
    }
}

struct FailureCase {
    const char* name;
    ProcessRequest request;
    ProcessFailure failure;
};

TEST(PosixProcessRunner, RefusedAndUnstartableRequestsFail) {
    const auto here = std::filesystem::current_path();
    // The first three requests are well formed but cannot be launched. The others cannot be passed
    // to a program at all: '=' ends an environment name and a null character ends an argument. The
    // explicit length 5 keeps the null inside the string, which would otherwise stop at "tr".
    const FailureCase cases[] = {
        {"missing executable path", {"/nonexistent/vesk-missing", {}, here, {}, {}, 16}, ProcessFailure::START_FAILED},
        {"executable not on the path", {"vesk-missing-command", {}, here, {}, {}, 16}, ProcessFailure::START_FAILED},
        {"missing directory", {"sh", {"-c", "true"}, "/nonexistent/dir", {}, {}, 16}, ProcessFailure::START_FAILED},
        {"environment name with '='", {"sh", {"-c", "true"}, here, {{"A=B", "1"}}, {}, 16},
         ProcessFailure::INVALID_REQUEST},
        {"empty environment name", {"sh", {"-c", "true"}, here, {{"", "1"}}, {}, 16}, ProcessFailure::INVALID_REQUEST},
        {"null character in an argument", {"sh", {"-c", std::string("tr\0ue", 5)}, here, {}, {}, 16},
         ProcessFailure::INVALID_REQUEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)run(c.request);
            ADD_FAILURE() << "no failure";
        } catch (const PlatformProcessException& failure) {
            EXPECT_EQ(failure.failure(), c.failure);
            EXPECT_EQ(failure.executable(), c.request.executable());
            EXPECT_EQ(std::string(failure.what()),
                      "Process " + std::string(name(c.failure)) + ": " + c.request.executable());
        }
    }
}

TEST(PosixProcessRunner, InputRefusedByTheChildIsAnIoFailure) {
    // The child closes its input without reading and stays alive for 0.2 seconds. One mebibyte is
    // more than a pipe usually holds, so part of the input is still unwritten when the reading end
    // closes and the write fails.
    const auto request = shell("exec 0<&-; sleep 0.2", 16, std::string(1 << 20, 'x'));
    try {
        (void)run(request);
        ADD_FAILURE() << "no failure";
    } catch (const PlatformProcessException& failure) {
        EXPECT_EQ(failure.failure(), ProcessFailure::IO);
        EXPECT_TRUE(failure.cause());
    }
}

TEST(ProcessRequest, RefusesBlankExecutableAndNegativeBudget) {
    const auto here = std::filesystem::current_path();
    // Each pair breaks one rule only: a budget of 0 is allowed, and "sh" is a usable name.
    for (const auto& [executable, budget] : {std::pair{" \t", 0}, std::pair{"sh", -1}}) {
        try {
            (void)ProcessRequest(executable, {}, here, {}, {}, budget);
            ADD_FAILURE() << "no failure";
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(std::string(failure.what()), "invalid process request");
        }
    }
    // The directory is shown normalized by its text alone, "/tmp/a/../b" as "/tmp/b", and the
    // input only by its size.
    EXPECT_EQ(ProcessRequest("sh", {"-c", "x"}, "/tmp/a/../b", {{"A", "1"}}, bytesOf("abc"), 8).toString(),
              "ProcessRequest[executable=sh, arguments=[-c, x], directory=/tmp/b, environment={A=1}, input=3 bytes, "
              "maximumOutputBytes=8]");
}

}  // namespace
}  // namespace vesk::platform::process
