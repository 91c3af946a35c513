#pragma once

#include <QtWidgets/QWidget>

#include "ui/component/slider.hpp"

namespace vesk::ui::component {

// The range input ("vesk-range-slider"): a start and an end slider over the
// same bounds, side by side, 8 apart. A thumb dragged past the other is held
// at the other's value, so the start never passes the end.
class Slider::Range final : public QWidget {
public:
    // Fails with "Invalid range" unless minimum <= start <= end <= maximum
    // (a NaN fails too).
    Range(double minimum, double maximum, double start, double end);

    // Sets both values at once; fails with "Invalid range" for a start below
    // the start slider's minimum, an end below the start or above its
    // maximum, and changes nothing.
    void setRange(double start, double end);
    // Gives both sliders new bounds (their values are held within them);
    // fails with "Invalid range" when the minimum is above the maximum (or a
    // NaN) and changes nothing.
    void setBounds(double minimum, double maximum);

    [[nodiscard]] double getStart() const noexcept { return startSlider_->getValue(); }
    [[nodiscard]] double getEnd() const noexcept { return endSlider_->getValue(); }
    [[nodiscard]] Slider& startSlider() const noexcept { return *startSlider_; }
    [[nodiscard]] Slider& endSlider() const noexcept { return *endSlider_; }

private:
    Slider* startSlider_;
    Slider* endSlider_;
    bool adjusting_ = false;
};

}  // namespace vesk::ui::component
