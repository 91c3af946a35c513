#include "ui/component/slider_range.hpp"

#include <QtWidgets/QHBoxLayout>

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

[[noreturn]] void invalidRange() { throw base::ArgumentError(std::string("Invalid range")); }

double ordered(double minimum, double start, double end, double maximum) {
    if (!(minimum <= start && start <= end && end <= maximum)) {
        invalidRange();
    }
    return minimum;
}

}  // namespace

// The order is checked before either slider is built.
Slider::Range::Range(double minimum, double maximum, double start, double end)
    : startSlider_(new Slider(ordered(minimum, start, end, maximum), maximum, start)),
      endSlider_(new Slider(minimum, maximum, end)) {
    startSlider_->setAccessibleName(QStringLiteral("Range start"));
    endSlider_->setAccessibleName(QStringLiteral("Range end"));
    startSlider_->valueProperty().addListener([this](double, double start) {
        if (!adjusting_ && start > endSlider_->getValue()) {
            startSlider_->setValue(endSlider_->getValue());
        }
    });
    endSlider_->valueProperty().addListener([this](double, double end) {
        if (!adjusting_ && startSlider_->getValue() > end) {
            endSlider_->setValue(startSlider_->getValue());
        }
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(startSlider_);
    row->addWidget(endSlider_);
    NodeExtension::of(*this).styleClass().add("vesk-range-slider");
}

void Slider::Range::setRange(double start, double end) {
    ordered(startSlider_->minProperty().get(), start, end, startSlider_->maxProperty().get());
    const EchoGuard guard(adjusting_);
    startSlider_->setValue(start);
    endSlider_->setValue(end);
}

void Slider::Range::setBounds(double minimum, double maximum) {
    if (!(minimum <= maximum)) {
        invalidRange();
    }
    // Holding both values within the same bounds keeps their order; the
    // guards would fight the clamping of one slider before the other's.
    const EchoGuard guard(adjusting_);
    for (Slider* slider : {startSlider_, endSlider_}) {
        if (minimum > slider->maxProperty().get()) {
            slider->setMax(maximum);
            slider->setMin(minimum);
        } else {
            slider->setMin(minimum);
            slider->setMax(maximum);
        }
    }
}

}  // namespace vesk::ui::component
