#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "relay/test_relay.hpp"

// The agent's console executable as a child process, in a temporary working
// directory holding the proxy.json it reads; the lines it prints are collected,
// and its error output (where its log goes) is kept in a file there.
namespace vesk::relay::testing {

// One line of the agent's output and when the test read it.
struct PrintedLine {
    std::string text;
    std::chrono::steady_clock::time_point at;
};

class AgentProcess {
public:
    // The agent's executable: the one the environment variable
    // VEYPORT_RELAY_AGENT names when it is set (another build of the agent),
    // else this build's; nothing when it does not exist.
    [[nodiscard]] static std::optional<std::filesystem::path> executable();

    AgentProcess(const std::filesystem::path& executable, std::string_view controlUrl, std::string_view localBaseUrl);
    // Kills the process, waits for it and removes its directory.
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] std::vector<PrintedLine> printed() const;
    // Waits until `line` has been printed `count` times in all.
    void awaitLine(std::string_view line, int count = 1, Wait wait = defaultWait) const;
    // Waits until `count` lines in all have begun with `prefix`.
    void awaitLineStarting(std::string_view prefix, int count = 1, Wait wait = defaultWait) const;
    // What the agent has written to its error output so far.
    [[nodiscard]] std::string errorOutput() const;
    // The process's resident memory now, from /proc.
    [[nodiscard]] std::int64_t residentBytes() const;

private:
    void collect();
    // Waits until `count` lines satisfy `matches`; `what` names them in the failure.
    template <typename Matches>
    void awaitLines(std::string_view what, Matches matches, int count, Wait wait) const;

    std::filesystem::path directory_;
    pid_t pid_ = -1;
    int output_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable printed_;
    std::vector<PrintedLine> lines_;
    bool ended_ = false;
    std::thread reader_;
};

}  // namespace vesk::relay::testing
