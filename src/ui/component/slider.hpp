#pragma once

#include <QtWidgets/QSlider>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The library's horizontal slider ("slider", "vesk-slider") over a double
// range. The value is kept within [min, max]: a value set outside, or left
// outside by a new bound, is moved to the nearer bound (listeners see the
// value set, then the bound). The Qt slider shows the value in steps of a
// thousandth of the range; a drag stores the value of the step reached.
class Slider final : public Guarded<QSlider> {
public:
    class Range;

    Slider() : Slider(0.0, 100.0, 0.0) {}
    Slider(double min, double max, double value);

    [[nodiscard]] Property<double>& minProperty() noexcept { return min_; }
    [[nodiscard]] Property<double>& maxProperty() noexcept { return max_; }
    [[nodiscard]] Property<double>& valueProperty() noexcept { return value_; }
    [[nodiscard]] double getValue() const noexcept { return value_.get(); }
    void setValue(double value) { value_.set(value); }
    void setMin(double min) { min_.set(min); }
    void setMax(double max) { max_.set(max); }
    void setShowTickMarks(bool show) { setTickPosition(show ? QSlider::TicksBelow : QSlider::NoTicks); }

    static constexpr int STEPS = 1000;

private:
    void clamp();
    void show();

    Property<double> min_;
    Property<double> max_;
    Property<double> value_;
    bool syncing_ = false;
};

}  // namespace vesk::ui::component
