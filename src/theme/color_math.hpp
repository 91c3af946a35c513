#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::theme {

// The arithmetic behind the theme colours: colours packed as 0xRRGGBBAA in a
// 32-bit integer (red in the top byte, alpha in the low byte; the integer is
// negative when red is 128 or more, and every byte is read unsigned). Pure
// functions of their arguments, safe on any thread. Rejected arguments fail
// with `base::ArgumentError` before any result is built.
class ColorMath final {
public:
    ColorMath() = delete;

    // The colour of "#RRGGBB" (alpha 0xFF) or "#RRGGBBAA", digits of either
    // case; anything else, an absent text included, fails with
    // "Expected #RRGGBB or #RRGGBBAA".
    [[nodiscard]] static std::int32_t parse(std::optional<std::string_view> text);
    // "#RRGGBBAA" in upper-case digits; every integer is a colour.
    [[nodiscard]] static std::string format(std::int32_t color);
    // The alpha byte / 255.0.
    [[nodiscard]] static double alpha(std::int32_t color) noexcept;
    // The colour with its alpha byte set to alpha · 255, halves up; alpha in 0..1.
    [[nodiscard]] static std::int32_t opacity(std::int32_t color, double alpha);
    // Each byte, alpha included, moved from a toward b by t (0..1), halves up.
    [[nodiscard]] static std::int32_t mix(std::int32_t a, std::int32_t b, double t);
    // The contrast ratio of two opaque colours, 1.0 to 21.0; either order.
    [[nodiscard]] static double contrast(std::int32_t a, std::int32_t b);
    // The colour moved to OKLab lightness `lightness` (0..1) with its chroma
    // scaled by `chromaScale` (0..2), brought into sRGB by shrinking chroma
    // alone; always opaque.
    [[nodiscard]] static std::int32_t tone(std::int32_t color, double lightness, double chromaScale);
};

}  // namespace vesk::theme
