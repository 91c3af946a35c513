#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/property.hpp"
#include "ui/component/spline_interpolator.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// One animated property and the value it ends at.
struct KeyValue {
    Property<double>* target;
    double endValue;
};

// The one animator of a node: it plays at most one animation of the node at a
// time, from the properties' current values to the end values, on the shared
// easing curve. When motion is off for the node, when the node is in no
// window, or after close(), nothing runs and the end values are written at
// once. While the node is in a window the animator follows the node's
// effective configuration (ConfigurationConnection), so a window whose
// configuration turns motion off runs no animation.
class Motion final : public Closeable {
public:
    using Duration = std::chrono::milliseconds;
    // Whether motion is on for a node's window.
    using MotionEnabled = std::function<bool(const QWidget&)>;

    static constexpr Duration DURATION_FAST{120};
    static constexpr Duration DURATION_MEDIUM{200};
    static constexpr Duration DURATION_SLOW{240};
    static constexpr SplineInterpolator EASING{0.2, 0.8, 0.2, 1.0};

    // A null node is a null error. Without a clock the animations run in real
    // time; without a motion setting, motion is on as the node's effective
    // configuration says.
    explicit Motion(QWidget* node, AnimationClock* clock = nullptr, MotionEnabled motionEnabled = {});
    ~Motion() override;

    // UI thread only. Stops the running animation where it is (its end values
    // are not written) and plays this one.
    void animate(Duration duration, std::initializer_list<KeyValue> values);
    // Fades the node in from transparent and offset by (dx, dy).
    void enter(double dx, double dy);
    // Stops the running animation and writes the end values of the last one
    // handed over; a second call writes nothing.
    void finish();
    // Called when the node's motion setting may have changed (the
    // configuration connection does so): turning it off ends a running
    // animation in its end state.
    void configurationChanged();

    void close() override;

    [[nodiscard]] bool isRunning() const noexcept { return running_; }

private:
    struct Track {
        KeyValue value;
        double startValue;
    };

    [[nodiscard]] bool mayAnimate() const;
    void frame();
    void stop() noexcept;

    QWidget& node_;
    std::unique_ptr<AnimationClock> ownClock_;
    AnimationClock& clock_;
    MotionEnabled motionEnabled_;
    std::vector<Track> values_;
    Duration duration_{0};
    Duration startedAt_{0};
    bool running_ = false;
    bool closed_ = false;
    // Active while the node is in a window.
    ConfigurationConnection connection_;
    ScopedSubscription sceneListener_;
};

}  // namespace vesk::ui::component
