#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The values that cross the platform layer and the control of one blocking
// platform operation: its deadline and its cancellation.
namespace vesk::truffle {

// A non-negative span of time.
class PlatformDuration {
public:
    // Argument errors "seconds must not be negative" and "nanoseconds must be
    // within 0..999999999".
    PlatformDuration(std::int64_t seconds, std::int32_t nanoseconds);

    [[nodiscard]] std::int64_t seconds() const noexcept { return seconds_; }
    [[nodiscard]] std::int32_t nanoseconds() const noexcept { return nanoseconds_; }
    // The whole span in nanoseconds; the largest 64-bit value when it does not fit.
    [[nodiscard]] std::int64_t totalNanoseconds() const noexcept;

    [[nodiscard]] bool operator==(const PlatformDuration&) const = default;
    // "PlatformDuration[seconds=1, nanoseconds=5]".
    [[nodiscard]] std::string toString() const;

private:
    std::int64_t seconds_;
    std::int32_t nanoseconds_;
};

// A moment of the UTC wall clock.
class PlatformInstant {
public:
    // Argument error "nanosecond must be within 0..999999999"; any epoch second.
    PlatformInstant(std::int64_t epochSecond, std::int32_t nanosecond);

    [[nodiscard]] std::int64_t epochSecond() const noexcept { return epochSecond_; }
    [[nodiscard]] std::int32_t nanosecond() const noexcept { return nanosecond_; }

    [[nodiscard]] bool operator==(const PlatformInstant&) const = default;
    // "PlatformInstant[epochSecond=1, nanosecond=5]".
    [[nodiscard]] std::string toString() const;

private:
    std::int64_t epochSecond_;
    std::int32_t nanosecond_;
};

// The monotonic clock and the sleep of blocking waits; tests give their own.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    [[nodiscard]] virtual std::int64_t nanoseconds() const = 0;
    // Sleeps unless the calling thread is interrupted, which fails with the
    // interruption failure ("sleep interrupted") and clears its flag.
    virtual void sleepFor(std::chrono::nanoseconds duration) const = 0;

    // The steady clock and the thread's interruptible sleep.
    [[nodiscard]] static const MonotonicClock& system();
};

// The cancellation signal of an operation: true once it should stop.
using CancellationSignal = std::function<bool()>;

// Governs one blocking platform operation. The deadline runs from the
// control's creation, not from the start of the operation.
class OperationControl {
public:
    // The longest a wait sleeps before it looks at the deadline and the signal again.
    static constexpr std::chrono::nanoseconds slice{20'000'000};

    // A missing signal fails with "cancellation".
    OperationControl(CancellationSignal cancellation, PlatformDuration timeout,
                     const MonotonicClock& clock = MonotonicClock::system());

    [[nodiscard]] const PlatformDuration& timeout() const noexcept { return timeout_; }
    [[nodiscard]] bool cancelled() const { return cancellation_(); }
    // The time left, negative once it has run out.
    [[nodiscard]] std::int64_t remainingNanoseconds() const;
    [[nodiscard]] bool expired() const { return remainingNanoseconds() < 1; }
    // The next slice of a wait: the smaller of `slice` and the time left.
    [[nodiscard]] std::chrono::nanoseconds nextSlice() const;
    [[nodiscard]] const MonotonicClock& clock() const noexcept { return clock_; }

private:
    CancellationSignal cancellation_;
    PlatformDuration timeout_;
    const MonotonicClock& clock_;
    std::int64_t started_;
    std::int64_t timeoutNanoseconds_;
};

// Waits for `duration` in slices of at most 20 ms, looking at the signal and
// the thread's interrupt flag before each. Cancellation (also before a zero
// wait) fails with the interruption failure "delay cancelled"; an interrupt
// during a sleep with the sleep's own.
void cancellableDelay(const CancellationSignal& cancellation, PlatformDuration duration,
                      const MonotonicClock& clock = MonotonicClock::system());

// The delay of a run whose cancellation arrives only as an interrupt of the
// thread: one sleep to the deadline (in spans of at most an hour), so that a
// sleeping task costs no wake-up every slice. An interrupt set before it fails
// with "delay cancelled", one during the sleep with the sleep's own.
void interruptibleDelay(PlatformDuration duration, const MonotonicClock& clock = MonotonicClock::system());

}  // namespace vesk::truffle
