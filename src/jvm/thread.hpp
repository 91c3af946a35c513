#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "execution/thread_interrupt.hpp"

namespace vesk::jvm {

// A named host thread with the host's interruption. The OS name is the first
// 15 bytes of the name (the platform's limit); `name()` keeps it whole. The
// thread is joined when this object goes, so a body never outlives its owner.
class HostThread {
public:
    // Starts `body` at once on a new thread named `name`.
    HostThread(std::string name, std::function<void()> body);
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    // Sets the thread's interrupt flag (waking it from an interruptible wait).
    void interrupt();
    void join();
    // After `join`: the failure that ended the body, if any.
    [[nodiscard]] const std::exception_ptr& failure() const noexcept { return failure_; }

    // The name of the calling thread if a `HostThread` runs it, else "".
    [[nodiscard]] static const std::string& currentName() noexcept;

    // Starts `body` on a new thread named `name` that nobody joins: for work
    // whose caller may stop waiting for it (an interrupted host call). The
    // body owns everything it uses and hands its own failures on (one that
    // escapes ends the process). Returns the thread's interrupt flag.
    static std::shared_ptr<execution::ThreadInterrupt> startDetached(std::string name, std::function<void()> body);

private:
    std::string name_;
    std::shared_ptr<execution::ThreadInterrupt> interrupt_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace vesk::jvm
