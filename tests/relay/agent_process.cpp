/*
 * Runs an agent executable as a child process and lets a test wait for what it prints. The
 * constructor makes a temporary directory, writes proxy.json there and spawns the child in it,
 * with standard output going to a pipe and standard error to a file. A reader thread cuts the
 * pipe's bytes into timed lines, and the waiting methods watch these under mutex_ through
 * printed_. The destructor kills the child before joining that thread, because the thread runs
 * until the pipe ends.
 */
#include "relay/agent_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vesk::relay::testing {

namespace {

constexpr const char* errorFile = "agent.err";

// Reads errno, so nothing that could change it may run between the failed call and this one.
std::system_error systemFailure(std::string_view what) {
    return {errno, std::generic_category(), std::string(what)};
}

std::string proxyJson(std::string_view controlUrl, std::string_view localBaseUrl) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("controlUrl");
    writer.String(controlUrl.data(), static_cast<rapidjson::SizeType>(controlUrl.size()));
    writer.Key("localBaseUrl");
    writer.String(localBaseUrl.data(), static_cast<rapidjson::SizeType>(localBaseUrl.size()));
    writer.EndObject();
    return buffer.GetString();
}

// Closes the file actions however the spawn goes.
struct FileActions {
    posix_spawn_file_actions_t actions{};
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

std::optional<std::filesystem::path> AgentProcess::executable() {
    const char* const chosen = std::getenv("VEYPORT_RELAY_AGENT");
    // A variable that is set but empty still wins over the built-in path: the path is then empty
    // and the result is nullopt.
    const std::filesystem::path built(chosen != nullptr ? chosen : VESK_RELAY_AGENT);
    if (built.empty() || !std::filesystem::exists(built)) {
        return std::nullopt;
    }
    return built;
}

AgentProcess::AgentProcess(const std::filesystem::path& executable, std::string_view controlUrl,
                           std::string_view localBaseUrl) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veyport-relay-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw systemFailure("creating the agent's working directory");
    }
    directory_ = pattern;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(directory_ / "proxy.json") << proxyJson(controlUrl, localBaseUrl);

    int pipe[2];
    // With O_CLOEXEC the child inherits neither original end. The copy that dup2 makes on standard
    // output lacks the flag and stays open there.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw systemFailure("creating the agent's output pipe");
    }
    output_ = pipe[0];
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&files.actions, directory_.c_str());
    // Relative to the directory changed to just before.
    posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = executable.string();
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // Returns the error number instead of setting errno. The parent's write end is closed straight
    // afterwards, otherwise the reader would never see the end of the pipe.
    const int spawned = posix_spawn(&pid_, program.c_str(), &files.actions, nullptr, argv, environ);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(output_);
        // The destructor does not run for a constructor that throws, so the pipe and the directory
        // are released here.
        std::filesystem::remove_all(directory_);
        // Set after the cleanup, which may itself change errno.
        errno = spawned;
        throw systemFailure("starting " + program);
    }
    reader_ = std::thread([this] { collect(); });
}

AgentProcess::~AgentProcess() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Joined before output_ is closed, because the thread reads from that descriptor until the
    // end.
    reader_.join();
    ::close(output_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// Runs on reader_. Only text ended by a newline becomes a line: reads of "rea" and then "dy\nx"
// record "ready" and keep "x" pending.
void AgentProcess::collect() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            {
                const std::lock_guard lock(mutex_);
                lines_.push_back({pending.substr(0, newline), std::chrono::steady_clock::now()});
            }
            pending.erase(0, newline + 1);
            printed_.notify_all();
        }
    }
    // Set under the mutex, so a waiter cannot miss it between checking its condition and going to
    // sleep.
    const std::lock_guard lock(mutex_);
    ended_ = true;
    printed_.notify_all();
}

std::vector<std::string> AgentProcess::lines() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const PrintedLine& line : lines_) {
        texts.push_back(line.text);
    }
    return texts;
}

std::vector<PrintedLine> AgentProcess::printed() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

// Counts over everything printed since the start, so lines that came before the call count too.
// The wait also ends when the output does; the second check then tells enough lines from too few.
// `matches` runs with mutex_ held and must not call lines() or printed().
template <typename Matches>
void AgentProcess::awaitLines(std::string_view what, Matches matches, int count, Wait wait) const {
    std::unique_lock lock(mutex_);
    const auto printed = [&] {
        return std::ranges::count_if(lines_, [&](const PrintedLine& line) { return matches(line.text); }) >= count;
    };
    if (!printed_.wait_for(lock, wait, [&] { return printed() || ended_; }) || !printed()) {
        std::string seen;
        for (const PrintedLine& each : lines_) {
            seen += "\n  " + each.text;
        }
        throw RelayTestFailure("awaiting " + std::string(what) + " x" + std::to_string(count) + ": " +
                               (ended_ ? "the agent exited" : "timed out") + "; it printed:" + seen +
                               "\nits error output:\n" + errorOutput());
    }
}

void AgentProcess::awaitLine(std::string_view line, int count, Wait wait) const {
    awaitLines("the line \"" + std::string(line) + "\"", [&](std::string_view text) { return text == line; }, count,
               wait);
}

void AgentProcess::awaitLineStarting(std::string_view prefix, int count, Wait wait) const {
    awaitLines("a line beginning \"" + std::string(prefix) + "\"",
               [&](std::string_view text) { return text.starts_with(prefix); }, count, wait);
}

std::string AgentProcess::errorOutput() const {
    std::ifstream file(directory_ / errorFile);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::int64_t AgentProcess::residentBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            // Skips the six characters of the label, and stoll passes over the blanks: "VmRSS:
            // 2048 kB" gives 2048 * 1024 = 2097152. Without such a line the result is 0.
            return std::stoll(line.substr(6)) * 1024;  // reported in kB
        }
    }
    return 0;
}

}  // namespace vesk::relay::testing
