/*
 * Animates double properties of one node from their current values to given end values, driven by
 * a clock. animate() records the tracks and starts the clock, frame() writes the eased values, and
 * finish() jumps to the end. Leaving the window or switching motion off also goes through
 * finish(), so the node is not left half-way. The tracks outlive a completed run until finish() or
 * the next animate() replaces them.
 */
#include "ui/component/motion.hpp"

#include <algorithm>
#include <utility>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

QWidget& requireNode(QWidget* node) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    return *node;
}

bool configuredMotion(const QWidget& node) { return ConfigurationConnection::resolve(&node).motionEnabled(); }

}  // namespace

// A clock passed in is only referenced and must outlive this object; the timer clock is made only
// when none is given.
Motion::Motion(QWidget* node, AnimationClock* clock, MotionEnabled motionEnabled)
    : node_(requireNode(node)), ownClock_(clock == nullptr ? std::make_unique<TimerClock>() : nullptr),
      clock_(clock == nullptr ? *ownClock_ : *clock),
      motionEnabled_(motionEnabled ? std::move(motionEnabled) : MotionEnabled(configuredMotion)),
      connection_(&node_, [this] { configurationChanged(); }) {
    const ObservableValue<QWidget*>& window = NodeExtension::of(node_).scene().window();
    sceneListener_ = ScopedSubscription(window.addListener([this](QWidget*, QWidget* now) {
        if (now == nullptr) {
            finish();
            connection_.close();
        } else {
            connection_.connect();
        }
    }));
    // The listener hears only of later changes, so a node already in a window is connected here.
    if (window.get() != nullptr) {
        connection_.connect();
    }
}

// Stops the clock without writing end values, unlike close().
Motion::~Motion() { stop(); }

bool Motion::mayAnimate() const {
    return !closed_ && NodeExtension::of(node_).scene().window().get() != nullptr && motionEnabled_(node_);
}

void Motion::animate(Duration duration, std::initializer_list<KeyValue> values) {
    requireFxThread();
    stop();
    values_.clear();
    for (const KeyValue& value : values) {
        // Read after stop(), so an interrupted animation is continued from where it stood.
        values_.push_back({value, value.target->get()});
    }
    // The tracks are already stored, so finish() writes the new end values at once.
    if (!mayAnimate()) {
        finish();
        return;
    }
    duration_ = duration;
    startedAt_ = clock_.now();
    running_ = true;
    clock_.start([this] { frame(); });
}

void Motion::enter(double dx, double dy) {
    // Settles the previous animation first, including properties that the entrance does not drive
    // itself.
    finish();
    NodeExtension& extension = NodeExtension::of(node_);
    extension.opacity().set(0.0);
    extension.translateX().set(dx);
    extension.translateY().set(dy);
    animate(DURATION_SLOW,
            {{&extension.opacity(), 1.0}, {&extension.translateX(), 0.0}, {&extension.translateY(), 0.0}});
}

void Motion::finish() {
    requireFxThread();
    stop();
    // Taken out first: a target's listener may start the next animation.
    const std::vector<Track> ending = std::exchange(values_, {});
    for (const Track& track : ending) {
        track.value.target->set(track.value.endValue);
    }
}

void Motion::configurationChanged() {
    if (!motionEnabled_(node_)) {
        finish();
    }
}

void Motion::close() {
    if (closed_) {
        return;
    }
    requireFxThread();
    finish();
    closed_ = true;
    connection_.close();
    sceneListener_.cancel();
}

void Motion::frame() {
    // After 60 of 240 ms the fraction is 0.25. A duration of zero counts as complete on the first
    // frame, which avoids a division by zero.
    const auto elapsed = clock_.now() - startedAt_;
    const double fraction =
        duration_.count() > 0 ? std::min(1.0, static_cast<double>(elapsed.count()) / duration_.count()) : 1.0;
    if (fraction >= 1.0) {
        // The animation has run: its values stay for a later finish(),
        // which then writes them again.
        stop();
        const std::vector<Track> tracks = values_;
        for (const Track& track : tracks) {
            track.value.target->set(track.value.endValue);
        }
        return;
    }
    const double eased = EASING.interpolate(fraction);
    // A copy: a target's listener may hand over the next animation.
    const std::vector<Track> tracks = values_;
    for (const Track& track : tracks) {
        // From 18 to 0 at an eased value of 0.5 this writes 18 + (0 - 18) * 0.5 = 9.
        track.value.target->set(track.startValue + (track.value.endValue - track.startValue) * eased);
    }
}

void Motion::stop() noexcept {
    if (running_) {
        running_ = false;
        clock_.stop();
    }
}

}  // namespace vesk::ui::component
