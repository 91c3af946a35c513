#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// Number rules of the host runtime the system was designed on, for the places
// where its results are observable (layout arithmetic, printed numbers, the
// conversions of host boxes). Every conversion goes through these helpers,
// never through a raw cast, whose results differ (or are undefined) for NaN,
// the infinities and values out of range.
namespace vesk::base {

// The minimum in which a NaN operand gives NaN and -0.0 is less than +0.0.
[[nodiscard]] constexpr double ieeeMin(double a, double b) noexcept {
    if (a != a) {
        return a;
    }
    if (b != b) {
        return b;
    }
    if (a == 0.0 && b == 0.0) {
        return std::signbit(a) ? a : b;
    }
    return a <= b ? a : b;
}

// The maximum in which a NaN operand gives NaN and +0.0 is greater than -0.0.
[[nodiscard]] constexpr double ieeeMax(double a, double b) noexcept {
    if (a != a) {
        return a;
    }
    if (b != b) {
        return b;
    }
    if (a == 0.0 && b == 0.0) {
        return std::signbit(a) ? b : a;
    }
    return a >= b ? a : b;
}

// Truncation toward zero that saturates at the integer type's bounds; NaN
// gives 0.
template <typename Integral>
[[nodiscard]] constexpr Integral truncateSaturating(double value) noexcept {
    if (value != value) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<Integral>::min())) {
        return std::numeric_limits<Integral>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<Integral>::max())) {
        return std::numeric_limits<Integral>::max();
    }
    return static_cast<Integral>(value);
}

[[nodiscard]] constexpr std::int32_t doubleToInt(double value) noexcept {
    return truncateSaturating<std::int32_t>(value);
}

[[nodiscard]] constexpr std::int64_t doubleToLong(double value) noexcept {
    return truncateSaturating<std::int64_t>(value);
}

// The nearest integer, halves rounded up toward positive infinity (2.5 gives
// 3, -2.5 gives -2), saturating; NaN gives 0. Exact for every double: the
// largest double below 0.5 gives 0, where floor(value + 0.5) would give 1.
[[nodiscard]] std::int64_t roundHalfUp(double value) noexcept;

// The same, saturating at the 32-bit bounds.
[[nodiscard]] std::int32_t roundHalfUpToInt(double value) noexcept;

// The printed form of a double: "NaN", "Infinity", "-0.0", "100.0", "1.0E7",
// "0.001", "1.0E-4"; the shortest digits that read back to the value, plain
// from 10^-3 up to (not including) 10^7 and in scientific form outside.
[[nodiscard]] std::string doubleText(double value);

}  // namespace vesk::base
