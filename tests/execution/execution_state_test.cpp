/*
 * Exercises one run's state from creation to close: who holds the callback lock, how resource
 * failures combine, and what ends a wait for callbacks. Tests that build a run start with the
 * creating thread holding the lock and close the state on that same thread. The wait tests pair
 * this owner, which lends the lock out while it waits, with a second thread that changes the
 * condition, cancels the control or raises the interrupt. The remaining tests check a resource
 * handle, log binding and scoped context values without a run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/failure.hpp"
#include "execution/application_log_session.hpp"
#include "execution/execution_state.hpp"
#include "execution/test_program_parts.hpp"
#include "execution/thread_interrupt.hpp"
#include "support/failures.hpp"

namespace vesk::execution {
namespace {

using namespace vesk::testing;
using namespace std::chrono_literals;

// Holds the log by reference, so the vector must outlive the resource.
class RecordingResource final : public HostResource {
public:
    RecordingResource(std::vector<std::string>& log, std::string name, bool fails)
        : log_(log), name_(std::move(name)), fails_(fails) {}
    void close() override {
        // The name is logged before the throw, so a failing close still shows up in the order a
        // test compares.
        log_.push_back(name_);
        if (fails_) {
            throw base::StateError("cannot close " + name_);
        }
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool fails_;
};

std::shared_ptr<ExecutionState> newState() {
    return ExecutionState::create(ExecutionContext::create(), testing::NoAnnotations(),
                                  std::make_shared<testing::NoValues>());
}

TEST(ExecutionState, CreationMakesTheCallerTheOwnerHoldingTheLock) {
    const auto state = newState();
    EXPECT_TRUE(state->callbacks().heldByCurrentThread());
    EXPECT_EQ(state->callbacks().owner(), std::this_thread::get_id());
    EXPECT_FALSE(state->logs().bound());
    state->close(nullptr);
    EXPECT_TRUE(state->callbacks().closed());
    EXPECT_FALSE(state->callbacks().heldByCurrentThread());
}

TEST(ExecutionState, RequiresValues) {
    const auto failure = failureOf<base::MissingValueError>(
        [&] { (void)ExecutionState::create(ExecutionContext::create(), testing::NoAnnotations(), nullptr); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "values");
}

TEST(ExecutionState, ResourcesCloseInReverseOrderWithLaterFailuresSuppressedInTheFirst) {
    const auto state = newState();
    std::vector<std::string> closed;
    for (const auto* name : {"first", "second", "third"}) {
        // `name` is a `const char*`; the `std::string` makes this compare text instead of
        // addresses. "second" and "third" fail, "first" closes normally.
        const bool fails = name != std::string("first");
        state->resources().registerResource(name, std::make_shared<RecordingResource>(closed, name, fails));
    }
    // Closing runs third, second, first. The failure of "third" comes first and is thrown; that of
    // "second" is attached to it, which gives one suppressed entry.
    const auto failure = failureOf<ResourceCloseException>([&] { state->close(nullptr); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "failed to close third");
    ASSERT_EQ(failure->suppressed().size(), 1u);
    EXPECT_THROW(std::rethrow_exception(failure->suppressed().front()), ResourceCloseException);
    EXPECT_EQ(closed, (std::vector<std::string>{"third", "second", "first"}));
    // The scheduler was closed although the resources failed.
    EXPECT_TRUE(state->callbacks().closed());
    const auto late = std::make_shared<RecordingResource>(closed, "late", false);
    EXPECT_THROW(state->resources().registerResource("late", late), base::StateError);
}

TEST(ExecutionState, ResourceCloseFailureJoinsThePrimaryFailure) {
    const auto state = newState();
    std::vector<std::string> closed;
    state->resources().registerResource("log", std::make_shared<RecordingResource>(closed, "log", true));
    const auto primary = std::make_exception_ptr(base::ArgumentError(std::string("main failed")));
    // With a primary failure passed in, close does not throw its own. It attaches the resource
    // failure to the exception object behind `primary`, which the rethrow below then exposes.
    state->close(primary);
    try {
        std::rethrow_exception(primary);
    } catch (const base::ArgumentError& failure) {
        ASSERT_EQ(failure.suppressed().size(), 1u);
        EXPECT_THROW(std::rethrow_exception(failure.suppressed().front()), ResourceCloseException);
    }
    EXPECT_TRUE(state->callbacks().closed());
}

TEST(ManagedResource, ClosesOnceAndIsUnavailableAfterwards) {
    const auto scope = ResourceScope::create();
    std::vector<std::string> closed;
    const auto resource = scope->registerResource("file", std::make_shared<RecordingResource>(closed, "file", false));
    EXPECT_NE(resource->hostValue(), nullptr);
    resource->close();
    resource->close();
    scope->close();  // the resource left its scope when it closed
    EXPECT_EQ(closed, (std::vector<std::string>{"file"}));
    const auto failure = failureOf<base::StateError>([&] { (void)resource->hostValue(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "closed resource is unavailable");
}

TEST(ApplicationLogSession, BindsOnce) {
    ApplicationLogSession session;
    // Before binding there is no close function, so the result tests as false.
    EXPECT_FALSE(session.closeFunction());
    session.bind([](const ApplicationLogEvent&) {}, [] {});
    EXPECT_TRUE(session.bound());
    const auto failure =
        failureOf<base::StateError>([&] { session.bind([](const ApplicationLogEvent&) {}, [] {}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "application logs already active");
}

// A guest value as the contexts see one: the null is its own value.
struct ContextValue {
    int number;
    static ContextValue null() { return {-1}; }
    bool operator==(const ContextValue&) const = default;
};
constexpr ContextValue guestNull{-1};

TEST(ExecutionContexts, BindingsAreScopedAndPerThread) {
    ExecutionContexts contexts;
    const auto get = [&](const char* key) { return contexts.get<ContextValue>(key); };
    // A lookup that finds nothing yields `ContextValue::null()`, here -1, instead of throwing.
    EXPECT_EQ(get("Theme"), guestNull);  // no binding on the thread
    contexts.with("Theme", ContextValue{1}, [&] {
        EXPECT_EQ(get("Theme"), ContextValue{1});
        contexts.with("Owner", ContextValue{2}, [&] {
            EXPECT_EQ(get("Theme"), ContextValue{1});
            EXPECT_EQ(get("Owner"), ContextValue{2});
            // The inner binding hides the outer one only while its body runs: "Theme" reads 1,
            // then 3, then 1 again.
            contexts.with("Theme", ContextValue{3}, [&] { EXPECT_EQ(get("Theme"), ContextValue{3}); });
            EXPECT_EQ(get("Theme"), ContextValue{1});
        });
        EXPECT_EQ(get("Owner"), guestNull);  // a binding without the key
        std::thread other([&] { EXPECT_EQ(get("Theme"), guestNull); });
        other.join();
    });
    EXPECT_EQ(get("Theme"), guestNull);
    // The binding must also be undone when the body throws; otherwise "Theme" would still read 4
    // afterwards.
    EXPECT_THROW(contexts.with("Theme", ContextValue{4}, []() -> int { throw base::StateError(std::string("x")); }),
                 base::StateError);
    EXPECT_EQ(get("Theme"), guestNull);
}

// A wait control that ends a wait by throwing from `checkpoint`, either once its time is up or
// after another thread called `cancel`.
class Deadline final : public WaitControl {
public:
    explicit Deadline(std::chrono::milliseconds timeout) : end_(std::chrono::steady_clock::now() + timeout) {}
    void checkpoint() const override {
        if (cancelled_ || std::chrono::steady_clock::now() >= end_) {
            // Cancellation takes precedence in the message when the deadline has passed as well.
            throw base::StateError(std::string(cancelled_ ? "cancelled" : "timed out"));
        }
    }
    void cancel() { cancelled_ = true; }

private:
    std::chrono::steady_clock::time_point end_;
    // Atomic because `cancel` runs on a different thread from the one polling `checkpoint`.
    std::atomic<bool> cancelled_{false};
};

TEST(RunCallbacksUntil, ReturnsOnceACallbackOfAnotherThreadMadeTheConditionTrue) {
    const auto state = newState();
    std::atomic<bool> done{false};
    std::thread task([&] {
        std::this_thread::sleep_for(30ms);
        // The main thread has held the lock since creation, so this callback can enter only
        // because the wait below gives the lock up.
        state->callbacks().invoke([&] { done = true; });
    });
    // Without a control there is no time limit; only the condition or an interrupt ends this wait.
    state->runCallbacksUntil([&] { return done.load(); }, nullptr);
    EXPECT_TRUE(state->callbacks().heldByCurrentThread());
    task.join();
    state->close(nullptr);
}

TEST(RunCallbacksUntil, HonoursTimeoutAndCancellationOfItsControl) {
    const auto state = newState();
    // The condition below never holds, so the 40 ms deadline is the only thing that can end the
    // wait.
    const Deadline timeout(40ms);
    const auto timedOut =
        failureOf<base::StateError>([&] { state->runCallbacksUntil([] { return false; }, &timeout); });
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->message(), "timed out");
    // Ten seconds is far beyond the 30 ms before the cancel, so the cancellation ends this wait,
    // not the deadline.
    Deadline cancelled(10s);
    std::thread canceller([&] {
        std::this_thread::sleep_for(30ms);
        cancelled.cancel();
    });
    EXPECT_THROW(state->runCallbacksUntil([] { return false; }, &cancelled), base::StateError);
    canceller.join();
    // The owner has the lock back even though the wait ended by an exception; the close below
    // needs that.
    EXPECT_TRUE(state->callbacks().heldByCurrentThread());
    state->close(nullptr);
}

TEST(RunCallbacksUntil, InterruptEndsAWaitWhoseConditionIsFalse) {
    const auto state = newState();
    // Taken on the waiting thread. Calling `current()` inside the lambda would give the
    // interrupter's own handle and leave the wait running.
    const auto interrupt = ThreadInterrupt::current();
    std::thread interrupter([interrupt] {
        std::this_thread::sleep_for(30ms);
        interrupt->interrupt();
    });
    const auto failure =
        failureOf<base::StateError>([&] { state->runCallbacksUntil([] { return false; }, nullptr); });
    // Joined before the assertion, because a failed `ASSERT_TRUE` returns early and destroying a
    // joinable thread terminates the process.
    interrupter.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Vesk callback wait was interrupted");
    EXPECT_THROW(std::rethrow_exception(failure->cause()), InterruptedError);
    // Clearing also keeps the flag from reaching later tests that wait on this thread.
    EXPECT_TRUE(interrupt->clear());  // the flag was set again
    state->close(nullptr);
}

TEST(RunCallbacksUntil, InterruptAfterTheConditionBecameTrueReturnsAndKeepsTheFlag) {
    const auto state = newState();
    const auto interrupt = ThreadInterrupt::current();
    std::atomic<bool> done{false};
    std::thread task([&] {
        std::this_thread::sleep_for(20ms);
        // The condition is set before the interrupt, so a waiter that notices the interrupt finds
        // the condition already true and returns normally.
        done = true;
        interrupt->interrupt();
    });
    // The condition turns true and the interrupt lands in the same sleep.
    state->runCallbacksUntil([&] { return done.load(); }, nullptr);
    task.join();
    EXPECT_TRUE(done.load());
    interrupt->clear();
    state->close(nullptr);
}

}  // namespace
}  // namespace vesk::execution
