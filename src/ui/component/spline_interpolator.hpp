#pragma once

namespace vesk::ui::component {

// An easing curve: the cubic Bézier from (0, 0) to (1, 1) with the control
// points (x1, y1) and (x2, y2). interpolate() maps a fraction of the duration
// to the fraction of the way from the start value to the end value.
class SplineInterpolator {
public:
    constexpr SplineInterpolator(double x1, double y1, double x2, double y2) noexcept
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    // 0 at 0 and 1 at 1 exactly; the fraction is taken within [0, 1].
    [[nodiscard]] double interpolate(double fraction) const noexcept;

private:
    double x1_;
    double y1_;
    double x2_;
    double y2_;
};

}  // namespace vesk::ui::component
