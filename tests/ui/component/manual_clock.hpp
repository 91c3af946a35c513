/*
 * Gives tests an animation clock whose time stands still until they move it, so that animations
 * run frame by frame without waiting.
 */
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "ui/component/animation_clock.hpp"

namespace vesk::ui::component::testing {

// A clock the test moves: advance() moves the time and shows one frame.
class ManualClock final : public AnimationClock {
public:
    [[nodiscard]] std::chrono::milliseconds now() const override { return now_; }
    void start(std::function<void()> frame) override { frame_ = std::move(frame); }
    void stop() noexcept override { frame_ = nullptr; }

    [[nodiscard]] bool isStarted() const noexcept { return static_cast<bool>(frame_); }
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        if (frame_) {
            // The frame may call stop() or start(), which replaces frame_ while it is running, so
            // a copy is called.
            const auto frame = frame_;
            frame();
        }
    }

private:
    std::chrono::milliseconds now_{0};
    std::function<void()> frame_;
};

}  // namespace vesk::ui::component::testing
