#include "ui/component/spline_interpolator.hpp"

#include <cmath>

namespace vesk::ui::component {
namespace {

// One coordinate of the curve at the parameter t, with its end points at 0 and 1.
double bezier(double t, double p1, double p2) noexcept {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

}  // namespace

double SplineInterpolator::interpolate(double fraction) const noexcept {
    if (!(fraction > 0.0)) {
        return 0.0;
    }
    if (fraction >= 1.0) {
        return 1.0;
    }
    // x(t) rises monotonically for control points within [0, 1]: bisect for
    // the parameter whose x is the fraction (52 halvings reach the double's
    // precision), then read y there.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 52; ++step) {
        const double middle = 0.5 * (low + high);
        if (bezier(middle, x1_, x2_) < fraction) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return bezier(0.5 * (low + high), y1_, y2_);
}

}  // namespace vesk::ui::component
