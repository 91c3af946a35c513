#include "ui/component/slider.hpp"

#include <algorithm>

#include "base/host_numbers.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Slider::Slider(double min, double max, double value)
    : Guarded<QSlider>(Qt::Horizontal), min_(this, "min", min), max_(this, "max", max), value_(this, "value", value) {
    setRange(0, STEPS);
    NodeExtension::of(*this).styleClass().addAll({"slider", "vesk-slider"});
    connectGuarded(static_cast<QAbstractSlider*>(this), &QAbstractSlider::valueChanged, this, [this](int step) {
        if (syncing_) {
            return;
        }
        const double span = max_.get() - min_.get();
        value_.set(min_.get() + span * step / STEPS);
    });
    value_.addListener([this](double, double) {
        clamp();
        show();
    });
    min_.addListener([this](double, double) {
        clamp();
        show();
    });
    max_.addListener([this](double, double) {
        clamp();
        show();
    });
    clamp();
    show();
}

void Slider::clamp() {
    const double value = value_.get();
    if (value < min_.get()) {
        value_.set(min_.get());
    } else if (value > max_.get()) {
        value_.set(max_.get());
    }
}

void Slider::show() {
    const double span = max_.get() - min_.get();
    const int step = span > 0.0 ? base::roundHalfUpToInt((value_.get() - min_.get()) / span * STEPS) : 0;
    const EchoGuard guard(syncing_);
    QSlider::setValue(std::clamp(step, 0, STEPS));
}

}  // namespace vesk::ui::component
