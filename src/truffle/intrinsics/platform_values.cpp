/*
 * Checks spans and moments of time, and runs waits against a deadline. Waits measure elapsed time
 * and sleep through the same clock object, so a substitute clock controls both. One delay wakes
 * every slice to poll a cancellation signal; the other sleeps in long spans and leaves it to the
 * clock's sleep to fail on an interrupt.
 */
#include "truffle/intrinsics/platform_values.hpp"

#include <algorithm>
#include <limits>

#include "base/failure.hpp"
#include "execution/thread_interrupt.hpp"

namespace vesk::truffle {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

bool isNanosecondOfSecond(std::int32_t value) noexcept { return value >= 0 && value < nanosecondsPerSecond; }

class SystemClock final : public MonotonicClock {
public:
    [[nodiscard]] std::int64_t nanoseconds() const override {
        // The steady clock's epoch is arbitrary, so only differences between two readings mean
        // anything.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleepFor(std::chrono::nanoseconds duration) const override {
        execution::ThreadInterrupt::current()->sleepFor(duration);
    }
};

}  // namespace

PlatformDuration::PlatformDuration(std::int64_t seconds, std::int32_t nanoseconds)
    : seconds_(seconds), nanoseconds_(nanoseconds) {
    if (seconds < 0) {
        throw base::ArgumentError(std::string("seconds must not be negative"));
    }
    if (!isNanosecondOfSecond(nanoseconds)) {
        throw base::ArgumentError(std::string("nanoseconds must be within 0..999999999"));
    }
}

std::int64_t PlatformDuration::totalNanoseconds() const noexcept {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Dividing first keeps the test itself from overflowing. With 0 nanoseconds, 9223372036
    // seconds still fits and 9223372037 returns the largest value.
    if (seconds_ > (largest - nanoseconds_) / nanosecondsPerSecond) {
        return largest;
    }
    return seconds_ * nanosecondsPerSecond + nanoseconds_;
}

std::string PlatformDuration::toString() const {
    return "PlatformDuration[seconds=" + std::to_string(seconds_) + ", nanoseconds=" + std::to_string(nanoseconds_) +
           "]";
}

PlatformInstant::PlatformInstant(std::int64_t epochSecond, std::int32_t nanosecond)
    : epochSecond_(epochSecond), nanosecond_(nanosecond) {
    if (!isNanosecondOfSecond(nanosecond)) {
        throw base::ArgumentError(std::string("nanosecond must be within 0..999999999"));
    }
}

std::string PlatformInstant::toString() const {
    return "PlatformInstant[epochSecond=" + std::to_string(epochSecond_) +
           ", nanosecond=" + std::to_string(nanosecond_) + "]";
}

const MonotonicClock& MonotonicClock::system() {
    // Built on the first call and kept until the program ends, so controls may hold a reference to
    // it.
    static const SystemClock clock;
    return clock;
}

OperationControl::OperationControl(CancellationSignal cancellation, PlatformDuration timeout,
                                   const MonotonicClock& clock)
    : cancellation_(base::requirePresent(std::move(cancellation), "cancellation")),
      timeout_(timeout),
      clock_(clock),
      started_(clock.nanoseconds()),
      timeoutNanoseconds_(timeout.totalNanoseconds()) {}

std::int64_t OperationControl::remainingNanoseconds() const {
    // Subtracting the elapsed time avoids forming started_ + timeout, which could overflow for a
    // timeout capped at the largest value.
    return timeoutNanoseconds_ - (clock_.nanoseconds() - started_);
}

std::chrono::nanoseconds OperationControl::nextSlice() const {
    // With 50 ms left this gives 20 ms, with 5 ms left 5 ms, and past the deadline 0 rather than a
    // negative sleep.
    return std::chrono::nanoseconds(std::clamp<std::int64_t>(remainingNanoseconds(), 0, slice.count()));
}

void cancellableDelay(const CancellationSignal& cancellation, PlatformDuration duration, const MonotonicClock& clock) {
    const OperationControl control(cancellation, duration, clock);
    for (;;) {
        // Tested before expiry, so a signal raised during the last slice fails the delay even
        // though its time is up.
        if (control.cancelled() || execution::ThreadInterrupt::current()->isInterrupted()) {
            throw execution::InterruptedError(std::string("delay cancelled"));
        }
        if (control.expired()) {
            return;
        }
        clock.sleepFor(control.nextSlice());
    }
}

void interruptibleDelay(PlatformDuration duration, const MonotonicClock& clock) {
    // A zero duration never enters the loop below, so this is the only test that notices an
    // interrupt in that case.
    if (execution::ThreadInterrupt::current()->isInterrupted()) {
        throw execution::InterruptedError(std::string("delay cancelled"));
    }
    // Bounded spans keep the sleep's deadline arithmetic from overflowing.
    constexpr std::int64_t span = 3'600'000'000'000;
    const std::int64_t total = duration.totalNanoseconds();
    const std::int64_t started = clock.nanoseconds();
    // The time left is recomputed from the start, so early or late wake-ups do not add up. A delay
    // of 2.5 hours sleeps about 1 h, 1 h and 30 min.
    for (std::int64_t remaining = total; remaining > 0; remaining = total - (clock.nanoseconds() - started)) {
        clock.sleepFor(std::chrono::nanoseconds(std::min(remaining, span)));
    }
}

}  // namespace vesk::truffle
