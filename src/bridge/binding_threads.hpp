#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "execution/thread_interrupt.hpp"

namespace vesk::bridge {

// One call's hold on the binding thread that runs it. Interrupting it sets
// that thread's interrupt flag while the call runs there, and does nothing
// once the call is over (the thread may be running another call by then).
class BindingCall {
public:
    explicit BindingCall(std::shared_ptr<execution::ThreadInterrupt> thread) : thread_(std::move(thread)) {}

    void interrupt();
    // The call is over: its thread's flag is cleared for the next call.
    void finish();

private:
    std::mutex mutex_;
    std::shared_ptr<execution::ThreadInterrupt> thread_;
    bool running_ = true;
};

// The threads a binding runtime's host calls run on outside a borrowed
// execution ("vesk-java-binding"). A call takes a thread that waits idle, or
// starts one when every one is busy, so that no call ever waits for another;
// a thread idle for a while ends, and so do the idle ones when this goes
// (busy ones after their call). Starting a thread is most of the cost of a
// host call the run's own thread makes, which a UI run makes one after
// another.
class BindingThreads {
public:
    BindingThreads();
    ~BindingThreads();
    BindingThreads(const BindingThreads&) = delete;
    BindingThreads& operator=(const BindingThreads&) = delete;

    // Runs `body` on one of the threads. The body owns what it uses and hands
    // its own failures on.
    [[nodiscard]] std::shared_ptr<BindingCall> run(std::function<void()> body);

private:
    struct Pool;
    std::shared_ptr<Pool> pool_;
};

}  // namespace vesk::bridge
