/*
 * Checks durations, instants, timeouts and the two kinds of delay, mostly without real waiting.
 * SteppedClock stands in for the system clock: a delay reads its time, asks it to sleep, and the
 * test compares the recorded sleeps with the expected ones. A cancellable delay wakes often to ask
 * its cancellation function, while an interruptible one sleeps as long as it can. The interrupt
 * flag belongs to the thread and outlives a test, so tests that set it clear it again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "execution/thread_interrupt.hpp"
#include "truffle/intrinsics/platform_values.hpp"

namespace vesk::truffle::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A clock that moves only when slept on, remembering each sleep.
class SteppedClock final : public MonotonicClock {
public:
    [[nodiscard]] std::int64_t nanoseconds() const override { return now_; }
    // Moves the time forward by exactly the requested duration and returns at once. The hook runs
    // after that, so a test can change something as if it had happened during the sleep.
    void sleepFor(std::chrono::nanoseconds duration) const override {
        sleeps.push_back(duration);
        now_ += duration.count();
        if (onSleep) {
            onSleep();
        }
    }

    // Mutable, like now_, because sleepFor is const in the clock interface.
    mutable std::vector<std::chrono::nanoseconds> sleeps;
    std::function<void()> onSleep;

private:
    // The start is not zero, so a deadline computed without the current time would show up as a
    // wrong sleep length.
    mutable std::int64_t now_ = 1'000;
};

// Builds a duration only to see whether the constructor refuses it. Nullopt means that the values
// were accepted.
std::optional<std::string> argumentFailureOf(std::int64_t seconds, std::int32_t nanos) {
    try {
        static_cast<void>(PlatformDuration(seconds, nanos));
    } catch (const base::ArgumentError& failure) {
        return base::messageOf(failure);
    }
    return std::nullopt;
}

TEST(PlatformValuesTest, DurationsAreValidatedInComponentOrder) {
    struct Case {
        std::int64_t seconds;
        std::int32_t nanoseconds;
        std::optional<std::string> failure;
    };
    // Seconds are checked before nanoseconds, which the last row shows: both are negative and the
    // message names the seconds. The largest seconds value is accepted even though its total does
    // not fit in 64-bit nanoseconds.
    const std::vector<Case> cases{
        {0, 0, std::nullopt},
        {0, 999'999'999, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), 999'999'999, std::nullopt},
        {0, 1'000'000'000, "nanoseconds must be within 0..999999999"},
        {0, -1, "nanoseconds must be within 0..999999999"},
        {-1, 0, "seconds must not be negative"},
        {-1, -1, "seconds must not be negative"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argumentFailureOf(c.seconds, c.nanoseconds), c.failure) << c.seconds << " " << c.nanoseconds;
    }
    EXPECT_EQ(PlatformDuration(1, 5).toString(), "PlatformDuration[seconds=1, nanoseconds=5]");
    EXPECT_EQ(PlatformDuration(1, 5), PlatformDuration(1, 5));
    // An instant may lie before the epoch, so negative seconds are fine here. Its nanosecond has
    // the same upper limit as a duration's.
    EXPECT_EQ(PlatformInstant(-5, 7).toString(), "PlatformInstant[epochSecond=-5, nanosecond=7]");
    EXPECT_THROW(PlatformInstant(0, 1'000'000'000), base::ArgumentError);
}

TEST(PlatformValuesTest, TimeoutsTooLongForNanosecondsNeverExpire) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t seconds;
        std::int32_t nanoseconds;
        std::int64_t total;
    };
    // The largest 64-bit value is 9,223,372,036,854,775,807. The first row reaches it exactly, the
    // second would be one more and is capped, and the fourth stays one below.
    const std::vector<Case> cases{
        {9'223'372'036, 854'775'807, largest},
        {9'223'372'036, 854'775'808, largest},
        {9'223'372'037, 0, largest},
        {9'223'372'036, 854'775'806, largest - 1},
        {2, 5, 2'000'000'005},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformDuration(c.seconds, c.nanoseconds).totalNanoseconds(), c.total) << c.seconds;
    }
    const SteppedClock clock;
    // This timeout is capped at the largest value. The clock already stands at 1,000, so simply
    // adding the two would overflow; the control must instead report that it has not expired.
    const OperationControl control([] { return false; }, PlatformDuration(9'223'372'037, 0), clock);
    EXPECT_FALSE(control.expired());
    EXPECT_EQ(control.nextSlice(), OperationControl::slice);
    // An empty cancellation function is refused when the control is built, not when it is first
    // asked.
    EXPECT_THROW(OperationControl(nullptr, PlatformDuration(1, 0), clock), base::MissingValueError);
}

TEST(PlatformValuesTest, DelaySleepsInSlicesUntilItsDeadline) {
    struct Case {
        milliseconds duration;
        std::vector<nanoseconds> sleeps;
    };
    // Slices are at most 20 ms long: 45 ms is slept as 20, 20 and 5. A duration of exactly one
    // slice gets no extra empty sleep, and zero does not sleep at all.
    const std::vector<Case> cases{
        {milliseconds(45), {milliseconds(20), milliseconds(20), milliseconds(5)}},
        {milliseconds(20), {milliseconds(20)}},
        {milliseconds(0), {}},
    };
    for (const Case& c : cases) {
        const SteppedClock clock;
        // The whole duration is passed as nanoseconds, so the cases must stay below one second.
        cancellableDelay([] { return false; }, PlatformDuration(0, static_cast<std::int32_t>(nanoseconds(c.duration).count())),
                         clock);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.duration.count();
    }
}

TEST(PlatformValuesTest, CancellationEndsADelayWithinOneSlice) {
    SteppedClock clock;
    bool cancelled = false;
    // The flag is set during the first sleep. The next check sees it, so one slice of 20 ms is
    // recorded and the other 25 ms are not slept.
    clock.onSleep = [&cancelled] { cancelled = true; };
    try {
        cancellableDelay([&cancelled] { return cancelled; }, PlatformDuration(0, 45'000'000), clock);
        ADD_FAILURE() << "the delay was not cancelled";
    } catch (const execution::InterruptedError& failure) {
        EXPECT_EQ(base::messageOf(failure), "delay cancelled");
    }
    EXPECT_EQ(clock.sleeps, (std::vector<nanoseconds>{milliseconds(20)}));

    // Cancelled before it starts, even a zero delay fails without sleeping.
    const SteppedClock idle;
    EXPECT_THROW(cancellableDelay([] { return true; }, PlatformDuration(0, 0), idle), execution::InterruptedError);
    EXPECT_TRUE(idle.sleeps.empty());
}

TEST(PlatformValuesTest, ADelayThatOnlyAnInterruptEndsSleepsOnceToItsDeadline) {
    struct Case {
        nanoseconds duration;
        std::vector<nanoseconds> sleeps;
    };
    constexpr std::chrono::hours span{1};
    // With no cancellation function to ask, the delay needs no short slices. One sleep covers up
    // to an hour, and only what is left beyond that takes a second one.
    const std::vector<Case> cases{
        {milliseconds(45), {milliseconds(45)}},
        {nanoseconds(0), {}},
        {span + milliseconds(5), {span, milliseconds(5)}},
    };
    for (const Case& c : cases) {
        const SteppedClock clock;
        // Splits the duration into its two components: an hour and 5 ms become 3,600 seconds and
        // 5,000,000 nanoseconds.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(c.duration);
        interruptibleDelay(PlatformDuration(seconds.count(), static_cast<std::int32_t>((c.duration - seconds).count())),
                           clock);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.duration.count();
    }
    const auto interrupt = execution::ThreadInterrupt::current();
    // The flag is set before the delay begins, so the delay must fail without touching the clock.
    interrupt->interrupt();
    const SteppedClock idle;
    try {
        interruptibleDelay(PlatformDuration(1, 0), idle);
        ADD_FAILURE() << "an interrupted thread delayed";
    } catch (const execution::InterruptedError& failure) {
        EXPECT_EQ(base::messageOf(failure), "delay cancelled");
    }
    EXPECT_TRUE(idle.sleeps.empty());
    // The next part needs an uninterrupted thread, or it would fail before the waker has done
    // anything.
    interrupt->clear();
    // The system clock's sleep ends at the interrupt.
    std::thread waker([interrupt] {
        // The captured handle is the test thread's. Calling current() in here would give the
        // waker's own.
        std::this_thread::sleep_for(milliseconds(5));
        interrupt->interrupt();
    });
    // The delay fails whether the interrupt arrives before or during the sleep, so the 5 ms need
    // not be exact.
    EXPECT_THROW(interruptibleDelay(PlatformDuration(30, 0)), execution::InterruptedError);
    // The thread must be joined before it is destroyed. Clearing comes after the join, when the
    // waker can no longer set the flag.
    waker.join();
    interrupt->clear();
}

TEST(PlatformValuesTest, AnInterruptedThreadCannotDelay) {
    const auto interrupt = execution::ThreadInterrupt::current();
    interrupt->interrupt();
    const SteppedClock clock;
    // The cancellation function answers false, so the thread's interrupt alone ends this delay.
    EXPECT_THROW(cancellableDelay([] { return false; }, PlatformDuration(1, 0), clock), execution::InterruptedError);
    EXPECT_TRUE(interrupt->isInterrupted());  // read, not cleared
    interrupt->clear();
}

TEST(PlatformValuesTest, TheSystemClockSleepsAndAnInterruptEndsTheSleep) {
    const auto interrupt = execution::ThreadInterrupt::current();
    // Without a clock argument the delay uses the system clock, so this really waits one
    // millisecond and must end normally.
    cancellableDelay([] { return false; }, PlatformDuration(0, 1'000'000));
    std::thread waker([interrupt] {
        std::this_thread::sleep_for(milliseconds(5));
        interrupt->interrupt();
    });
    // The delay is far longer than the waker's 5 ms, so the test ends quickly only if the
    // interrupt is noticed.
    EXPECT_THROW(cancellableDelay([] { return false; }, PlatformDuration(30, 0)), execution::InterruptedError);
    waker.join();
    interrupt->clear();
}

}  // namespace
}  // namespace vesk::truffle::testing
