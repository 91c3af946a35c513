#include "theme/color_math.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/failure.hpp"

namespace vesk::theme {
namespace {

using Rgb = std::array<double, 3>;

// The chroma bisection: this many halvings, so at most 26 inverse transforms
// per tone (the direct try, the bisection, the final one).
constexpr int bisectionSteps = 24;
// Admits the rounding error of pure white and black.
constexpr double gamutTolerance = 0.0000001;

// Unsigned view of the packed bits: byte 0 is red, 3 is alpha.
std::uint32_t bits(std::int32_t color) noexcept { return static_cast<std::uint32_t>(color); }
std::int32_t packed(std::uint32_t value) noexcept { return static_cast<std::int32_t>(value); }
std::uint32_t byteAt(std::int32_t color, int index) noexcept { return (bits(color) >> (24 - 8 * index)) & 0xFFU; }

// The nearest integer, an exact half going up. Exact: x - floor(x) loses
// nothing, where floor(x + 0.5) may round 0.49999999999999994 up.
double roundHalfUp(double value) noexcept {
    const double lower = std::floor(value);
    return value - lower >= 0.5 ? lower + 1.0 : lower;
}

// The parameter check of every operation that takes a fraction.
double range(double value, double minimum, double maximum) {
    if (!std::isfinite(value) || value < minimum || value > maximum) {
        throw base::ArgumentError(std::string("Color parameter out of range"));
    }
    return value;
}

// sRGB transfer of a byte to linear light.
double decoded(std::uint32_t byte) noexcept {
    const double c = static_cast<double>(byte) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// sRGB transfer of linear light to a byte, clamped first.
std::uint32_t encoded(double linear) noexcept {
    const double x = std::clamp(linear, 0.0, 1.0);
    const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint32_t>(roundHalfUp(v * 255.0));
}

// Relative luminance; alpha is ignored.
double luminance(std::int32_t color) noexcept {
    return 0.2126 * decoded(byteAt(color, 0)) + 0.7152 * decoded(byteAt(color, 1)) +
           0.0722 * decoded(byteAt(color, 2));
}

// Inverse OKLab: the linear sRGB components of (L, a, b).
Rgb linearRgb(double lightness, double a, double b) noexcept {
    const double l0 = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double m0 = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double s0 = lightness - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l0 * l0 * l0;
    const double m = m0 * m0 * m0;
    const double s = s0 * s0 * s0;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool inside(const Rgb& rgb) noexcept {
    return std::all_of(rgb.begin(), rgb.end(), [](double channel) {
        return channel >= -gamutTolerance && channel <= 1.0 + gamutTolerance;
    });
}

bool isHexDigit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::uint32_t hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

}  // namespace

std::int32_t ColorMath::parse(std::optional<std::string_view> text) {
    const bool wellFormed = text && (text->size() == 7 || text->size() == 9) && text->front() == '#' &&
                            std::all_of(text->begin() + 1, text->end(), isHexDigit);
    if (!wellFormed) {
        throw base::ArgumentError(std::string("Expected #RRGGBB or #RRGGBBAA"));
    }
    std::uint32_t value = 0;
    for (const char digit : text->substr(1)) {
        value = (value << 4) | hexValue(digit);
    }
    return packed(text->size() == 7 ? (value << 8) | 0xFFU : value);
}

std::string ColorMath::format(std::int32_t color) { return fmt::format("#{:08X}", bits(color)); }

double ColorMath::alpha(std::int32_t color) noexcept { return static_cast<double>(byteAt(color, 3)) / 255.0; }

std::int32_t ColorMath::opacity(std::int32_t color, double alpha) {
    const auto byte = static_cast<std::uint32_t>(roundHalfUp(range(alpha, 0.0, 1.0) * 255.0));
    return packed((bits(color) & 0xFFFFFF00U) | byte);
}

std::int32_t ColorMath::mix(std::int32_t a, std::int32_t b, double t) {
    range(t, 0.0, 1.0);
    std::uint32_t result = 0;
    for (int index = 0; index < 4; ++index) {
        const auto from = static_cast<int>(byteAt(a, index));
        const auto to = static_cast<int>(byteAt(b, index));
        const double moved = from + t * static_cast<double>(to - from);
        result = (result << 8) | static_cast<std::uint32_t>(roundHalfUp(moved));
    }
    return packed(result);
}

double ColorMath::contrast(std::int32_t a, std::int32_t b) {
    if (byteAt(a, 3) != 0xFFU || byteAt(b, 3) != 0xFFU) {
        throw base::ArgumentError(std::string("Contrast requires opaque, composited colors"));
    }
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::int32_t ColorMath::tone(std::int32_t color, double lightness, double chromaScale) {
    range(lightness, 0.0, 1.0);
    range(chromaScale, 0.0, 2.0);
    const double r = decoded(byteAt(color, 0));
    const double g = decoded(byteAt(color, 1));
    const double b = decoded(byteAt(color, 2));
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double targetA = (1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s) * chromaScale;
    const double targetB = (0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s) * chromaScale;

    Rgb rgb = linearRgb(lightness, targetA, targetB);
    if (!inside(rgb)) {
        // The largest chroma factor that stays in gamut; factor 0, the grey
        // of that lightness, always does. Hue and lightness stay.
        double lo = 0.0;
        double hi = 1.0;
        for (int step = 0; step < bisectionSteps; ++step) {
            const double mid = (lo + hi) / 2.0;
            if (inside(linearRgb(lightness, targetA * mid, targetB * mid))) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        rgb = linearRgb(lightness, targetA * lo, targetB * lo);
    }
    return packed(encoded(rgb[0]) << 24 | encoded(rgb[1]) << 16 | encoded(rgb[2]) << 8 | 0xFFU);
}

}  // namespace vesk::theme
