#pragma once

#include <cmath>

// The minimum and maximum every layout computation uses: a NaN operand gives NaN, and -0.0 is less than +0.0.
// (std::min and std::max instead keep the first operand when a comparison with NaN fails.)
namespace vesk::ui::desktop {

[[nodiscard]] inline double ieeeMin(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) ? a : b;
    }
    if (a == 0.0 && b == 0.0) {
        return std::signbit(a) ? a : b;
    }
    return a <= b ? a : b;
}

[[nodiscard]] inline double ieeeMax(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) ? a : b;
    }
    if (a == 0.0 && b == 0.0) {
        return std::signbit(a) ? b : a;
    }
    return a >= b ? a : b;
}

}  // namespace vesk::ui::desktop
