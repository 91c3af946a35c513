#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers between their binary form and the data formats' text.
namespace vesk::truffle::NumberText {

// Base-10 integers: an optional sign and decimal digits only, within range.
[[nodiscard]] std::optional<std::int32_t> parseInteger(std::string_view text) noexcept;
[[nodiscard]] std::optional<std::int64_t> parseLong(std::string_view text) noexcept;

// A decimal number rounded to the nearest float of the width (a value that
// underflows becomes zero); none for an infinite result or unreadable text.
[[nodiscard]] std::optional<float> parseFloat(std::string_view text) noexcept;
[[nodiscard]] std::optional<double> parseDouble(std::string_view text) noexcept;

// The same, also reading a hexadecimal significand with a binary exponent
// ("0x1.8p1") and one trailing type letter ("f", "F", "d", "D"), as XML text
// may spell numbers.
[[nodiscard]] std::optional<float> parseFloatLiteral(std::string_view text) noexcept;
[[nodiscard]] std::optional<double> parseDoubleLiteral(std::string_view text) noexcept;

// Room for the longest decimal integer text ("-9223372036854775808").
inline constexpr std::size_t integerTextLength = 20;

// Writes the decimal text of `value` at `out`, which has room for
// integerTextLength characters, and answers the end of the text. Inline:
// number arrays write one per element.
inline char* writeInteger(char* out, std::int64_t value) noexcept {
    return std::to_chars(out, out + integerTextLength, value).ptr;
}

// The written forms: decimal integers; finite floats as the shortest decimal
// that reads back at the value's width ("1.0", "1.0E7", "-0.0", "3.4028235E38").
[[nodiscard]] std::string integerText(std::int64_t value);
[[nodiscard]] std::string floatText(float value);
[[nodiscard]] std::string doubleText(double value);

}  // namespace vesk::truffle::NumberText
