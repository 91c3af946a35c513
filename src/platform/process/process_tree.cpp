/*
 * Finds and kills the descendants of a process by reading /proc. descendantsOf() takes one pass
 * over the listing, groups living processes by parent and walks down from the root. The identities
 * it returns are later checked by isRunning() and killIfRunning(), which read the status afresh,
 * because a process may end and its id be reused in between.
 */
#include "platform/process/process_tree.hpp"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace vesk::platform::process {

namespace {

// One line of /proc/<pid>/stat: "pid (name) state ppid ... starttime ...".
struct ProcessStatus {
    ProcessIdentity identity;
    pid_t parent;
    char state;
};

// The whole text must be a number: "12" parses, "12a" and "self" do not. This is also how
// descendantsOf() skips /proc entries that are not processes.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<ProcessStatus> readStatus(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    try {
        line.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::nullopt;  // the process ended between the open and the read (ESRCH)
    }
    // The name may hold blanks and parentheses: the fields start after the last ')'.
    const auto nameEnd = line.rfind(')');
    // Also reached when the file could not be opened, as the line is then empty.
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;
    // For "7 (a) b) S 1 ..." the rest is " S 1 ...", so field 0 is "S" and field 1 is "1".
    std::string_view rest = std::string_view(line).substr(nameEnd + 1);
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const auto end = std::min(rest.find(' '), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // Fields after the name: 0 state, 1 ppid, ..., 19 starttime.
    constexpr std::size_t startTimeField = 19;
    if (fields.size() <= startTimeField || fields[0].empty()) {
        return std::nullopt;
    }
    const auto parent = parseNumber<pid_t>(fields[1]);
    if (!parent) {
        return std::nullopt;
    }
    // A start time that does not parse is left absent, and sameAs() then goes by the id alone.
    return ProcessStatus{{pid, parseNumber<std::uint64_t>(fields[startTimeField])}, *parent, fields[0][0]};
}

// Z marks a zombie and X a dead process.
bool ended(char state) noexcept { return state == 'Z' || state == 'X'; }

}  // namespace

bool ProcessIdentity::sameAs(const ProcessIdentity& other) const noexcept {
    // Id 42 started at tick 100 differs from id 42 started at tick 900.
    return pid == other.pid && (!startTime || !other.startTime || *startTime == *other.startTime);
}

std::vector<Descendant> descendantsOf(pid_t root) {
    std::unordered_map<pid_t, std::vector<ProcessIdentity>> children;
    std::error_code error;
    // An unreadable /proc yields no entries; an error midway ends the listing with what was
    // gathered so far.
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const auto pid = parseNumber<pid_t>(entry->path().filename().native());
        if (!pid) {
            continue;
        }
        // A process that ended between the listing and this read is left out.
        if (const auto status = readStatus(*pid); status && !ended(status->state)) {
            children[status->parent].push_back(status->identity);
        }
    }
    std::vector<Descendant> descendants;
    // The root itself is not returned. With root 10, its child 11 and grandchild 12, the result is
    // 11 at depth 1, then 12 at depth 2.
    std::deque<std::pair<pid_t, int>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [parent, depth] = pending.front();
        pending.pop_front();
        const auto found = children.find(parent);
        if (found == children.end()) {
            continue;
        }
        for (const auto& child : found->second) {
            descendants.push_back({child, depth + 1});
            pending.emplace_back(child.pid, depth + 1);
        }
        // Each parent is expanded once, so a listing taken mid-change cannot loop.
        children.erase(found);
    }
    return descendants;
}

bool isRunning(const ProcessIdentity& process) {
    const auto status = readStatus(process.pid);
    return status && status->identity.sameAs(process) && !ended(status->state);
}

void killIfRunning(const ProcessIdentity& process) {
    if (isRunning(process)) {
        ::kill(process.pid, SIGKILL);
    }
}

}  // namespace vesk::platform::process
