/*
 * Runs frames from a QTimer and reads time from a separate timer started once at construction, so
 * now() keeps counting across start() and stop().
 */
#include "ui/component/animation_clock.hpp"

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

TimerClock::TimerClock() {
    elapsed_.start();
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connectGuarded(&timer_, &QTimer::timeout, &timer_, [this] {
        if (frame_) {
            frame_();
        }
    }, FailureSite::ANIMATION_STEP);
}

std::chrono::milliseconds TimerClock::now() const { return std::chrono::milliseconds(elapsed_.elapsed()); }

// Calling it while running replaces the callback and restarts the interval.
void TimerClock::start(std::function<void()> frame) {
    frame_ = std::move(frame);
    timer_.start();
}

void TimerClock::stop() noexcept {
    timer_.stop();
    frame_ = nullptr;
}

}  // namespace vesk::ui::component
