#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::platform::process {

// A process as the host lists it: its id and, where known, its start time
// (clock ticks since boot), so a reused id is not taken for the same process.
struct ProcessIdentity {
    pid_t pid;
    std::optional<std::uint64_t> startTime;

    // Ids match, and start times match or either is unknown.
    [[nodiscard]] bool sameAs(const ProcessIdentity& other) const noexcept;
};

// A descendant of a child and its depth: 1 for the child's own children.
struct Descendant {
    ProcessIdentity identity;
    int depth;
};

// Every living descendant of `root` at every level, breadth first, from one
// listing of the host's processes (/proc). An empty list where the host offers
// no such listing.
[[nodiscard]] std::vector<Descendant> descendantsOf(pid_t root);

// Whether the process still runs: listed with the same start time and not
// ended (a process that ended but was not yet reaped by its parent has ended).
[[nodiscard]] bool isRunning(const ProcessIdentity& process);

// Sends the kill signal when the process still runs.
void killIfRunning(const ProcessIdentity& process);

}  // namespace vesk::platform::process
