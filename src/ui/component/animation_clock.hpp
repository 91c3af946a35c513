#pragma once

#include <chrono>
#include <functional>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

namespace vesk::ui::component {

// The time an animation runs on, and the frames at which it moves. One
// animation uses a clock at a time; tests give it one they advance by hand.
class AnimationClock {
public:
    AnimationClock() = default;
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;
    virtual ~AnimationClock() = default;

    [[nodiscard]] virtual std::chrono::milliseconds now() const = 0;
    // Calls `frame` on the UI thread at every frame until stop().
    virtual void start(std::function<void()> frame) = 0;
    virtual void stop() noexcept = 0;
};

// Real time, with a frame about every 16 ms while started.
class TimerClock final : public AnimationClock {
public:
    TimerClock();

    [[nodiscard]] std::chrono::milliseconds now() const override;
    void start(std::function<void()> frame) override;
    void stop() noexcept override;

private:
    QElapsedTimer elapsed_;
    QTimer timer_;
    std::function<void()> frame_;
};

}  // namespace vesk::ui::component
