#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "bridge/binding_threads.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "execution/thread_interrupt.hpp"
#include "jvm/thread.hpp"

namespace vesk::bridge {
namespace {

// Runs `body` on a binding thread and waits for what it gives.
template <typename Body>
auto runAndWait(BindingThreads& threads, Body body) {
    std::promise<decltype(body())> given;
    auto result = given.get_future();
    static_cast<void>(threads.run([&given, &body] { given.set_value(body()); }));
    return result.get();
}

TEST(BindingThreads, CallsInTurnShareAThreadAndABlockedCallGetsItsOwn) {
    BindingThreads threads;
    // A thread goes back to waiting just after its call gives its result, so
    // a few calls may still find it busy: far fewer threads than calls.
    constexpr int calls = 50;
    std::set<std::thread::id> used;
    for (int i = 0; i < calls; ++i) {
        used.insert(runAndWait(threads, [] { return std::this_thread::get_id(); }));
    }
    EXPECT_LT(used.size(), 10U);
    EXPECT_EQ(runAndWait(threads, [] { return jvm::HostThread::currentName(); }), bindingThreadName);

    // A call waiting for a later one does not hold that one up.
    std::promise<void> released;
    std::promise<std::thread::id> blockedOn;
    static_cast<void>(threads.run([&] {
        released.get_future().wait();
        blockedOn.set_value(std::this_thread::get_id());
    }));
    const auto second = runAndWait(threads, [&] {
        released.set_value();
        return std::this_thread::get_id();
    });
    EXPECT_NE(blockedOn.get_future().get(), second);
}

TEST(BindingThreads, AnInterruptReachesOnlyTheCallItWasFor) {
    BindingThreads threads;
    std::promise<void> started;
    std::promise<bool> interrupted;
    const auto call = threads.run([&] {
        started.set_value();
        const auto flag = execution::ThreadInterrupt::current();
        while (!flag->isInterrupted()) {
            std::this_thread::yield();
        }
        interrupted.set_value(true);
    });
    started.get_future().wait();
    call->interrupt();
    EXPECT_TRUE(interrupted.get_future().get());
    // Too late: the thread serves the next call with its flag clear.
    call->interrupt();
    EXPECT_FALSE(runAndWait(threads, [] { return execution::ThreadInterrupt::current()->isInterrupted(); }));
}

}  // namespace
}  // namespace vesk::bridge
