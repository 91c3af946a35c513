#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Hash arithmetic of the host runtime the system was designed on: 32-bit
// values with wrap-around, combined with the 31-polynomial. Records whose hash
// codes are fixed use exactly these.
namespace vesk::base {

// 31 * hash + value, wrapping.
[[nodiscard]] constexpr std::int32_t hashCombine(std::int32_t hash, std::int32_t value) noexcept {
    return static_cast<std::int32_t>(31u * static_cast<std::uint32_t>(hash) + static_cast<std::uint32_t>(value));
}

[[nodiscard]] constexpr std::int32_t hashOf(bool value) noexcept { return value ? 1231 : 1237; }

[[nodiscard]] constexpr std::int32_t hashOf(std::int32_t value) noexcept { return value; }

[[nodiscard]] constexpr std::int32_t hashOf(std::int64_t value) noexcept {
    const auto bits = static_cast<std::uint64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}

// Every NaN has one bit pattern, so all NaNs hash (and compare as keys) alike.
[[nodiscard]] inline std::int64_t doubleToLongBits(double value) noexcept {
    return std::isnan(value) ? INT64_C(0x7ff8000000000000) : std::bit_cast<std::int64_t>(value);
}

[[nodiscard]] inline std::int32_t floatToIntBits(float value) noexcept {
    return std::isnan(value) ? INT32_C(0x7fc00000) : std::bit_cast<std::int32_t>(value);
}

[[nodiscard]] inline std::int32_t hashOf(double value) noexcept { return hashOf(doubleToLongBits(value)); }

[[nodiscard]] inline std::int32_t hashOf(float value) noexcept { return floatToIntBits(value); }

}  // namespace vesk::base
