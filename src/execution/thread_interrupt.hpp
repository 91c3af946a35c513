#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/failure.hpp"

namespace vesk::execution {

// The failure of a wait that was interrupted.
class InterruptedError : public base::Failure {
public:
    using Failure::Failure;
};

// The interrupt flag of one thread: any thread may set it; the owning thread
// tests, clears and waits on it. Every blocking wait of the runtime that a
// cancellation must be able to end checks it.
class ThreadInterrupt {
public:
    // The calling thread's flag; other threads keep the pointer to interrupt it.
    [[nodiscard]] static std::shared_ptr<ThreadInterrupt> current();

    // Sets the flag and wakes the thread if it sleeps in `sleepFor`.
    void interrupt();

    [[nodiscard]] bool isInterrupted() const noexcept { return flag_.load(std::memory_order_acquire); }

    // Clears the flag and returns whether it was set.
    bool clear() noexcept;

    // Sleeps for `duration` unless interrupted. An interrupt (also one set
    // before the call) clears the flag and fails with "sleep interrupted".
    void sleepFor(std::chrono::nanoseconds duration);

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace vesk::execution
