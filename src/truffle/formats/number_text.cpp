/*
 * Converts numbers to and from text. Each parser checks the whole text against a grammar before
 * converting and answers an empty optional for malformed or overflowing input; white space is not
 * skipped. The integer parsers share one template and the floating ones another, while the literal
 * parsers add a type suffix and hexadecimal floats on top of the latter.
 */
#include "truffle/formats/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/host_numbers.hpp"
#include "truffle/nodes/runtime_text.hpp"

namespace vesk::truffle::NumberText {
namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Accepts an optional sign and decimal digits. `from_chars` takes no leading '+', which is why
// that sign is cut off. "-2147483648" fits 32 bits only when converted with its sign, since
// 2147483648 alone would overflow.
template <typename T>
std::optional<T> parseIntegral(std::string_view text) noexcept {
    // A '-' stays with the digits so that the minimum fits; a '+' goes.
    const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::string_view digits = sign ? text.substr(1) : text;
    const std::string_view signed_ = sign && text[0] == '+' ? digits : text;
    // Refuses an empty text, a lone sign and a doubled one: "+-5" leaves "-5" as its digits, and
    // '-' is no digit.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
    }
    T value{};
    const auto result = std::from_chars(signed_.data(), signed_.data() + signed_.size(), value);
    // The digits are known to be well formed, so what is caught here is a value outside the range
    // of `T`, such as "2147483648" for 32 bits.
    if (result.ec != std::errc() || result.ptr != signed_.data() + signed_.size()) {
        return std::nullopt;
    }
    return value;
}

// Digits with an optional "." and more digits from `i` on, as `digit` counts
// them; `i` ends after them and the count of digits is the result.
template <typename Digit>
std::size_t mantissaDigits(std::string_view text, std::size_t& i, Digit digit) noexcept {
    // Digits may be missing on either side of the point: "5." and ".5" both count 1. A lone "."
    // counts 0, which callers treat as no number.
    std::size_t digits = 0;
    while (i < text.size() && digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    return digits;
}

// An exponent's optional sign and its decimal digits from `i` on; false when
// there is no digit.
bool exponentDigits(std::string_view text, std::size_t& i) noexcept {
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    // Remembers where the digits start, so that a sign alone, as in "1e+", does not pass for an
    // exponent.
    const std::size_t exponent = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i > exponent;
}

// The decimal grammar both formats' tokenizers accept; anything else (hex,
// "inf", "nan") is unreadable here.
bool isDecimal(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    if (mantissaDigits(text, i, isDigit) == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (!exponentDigits(text, i)) {
            return false;
        }
    }
    // Anything left over, such as the "x" in "1e5x", makes the text invalid.
    return i == text.size();
}

// The grammar check guarantees a non-empty text, so reading its first character is valid. It also
// keeps out "inf" and "nan", which `from_chars` would accept.
template <typename T>
std::optional<T> parseFloating(std::string_view text) noexcept {
    if (!isDecimal(text)) {
        return std::nullopt;
    }
    const std::string_view unsigned_ = text[0] == '+' ? text.substr(1) : text;
    T value{};
    const auto result = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
    // `from_chars` reports overflow and underflow with the same code and leaves `value` untouched,
    // so the text is converted again in a wider type to tell them apart. For `double`, "1e400" is
    // refused while "1e-400" becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range either way: overflow is refused, underflow is zero.
        const std::string copy(unsigned_);
        const long double wide = std::strtold(copy.c_str(), nullptr);
        if (std::isinf(wide) || std::fabs(wide) > static_cast<long double>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(wide);
    }
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool isHexDigit(char c) noexcept { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "0x" hex digits with an optional fraction, then a binary exponent; the
// sign is the caller's.
bool isHexFloat(std::string_view text) noexcept {
    // The exponent is required and its digits are decimal, though the mantissa's are hexadecimal:
    // "0x1.8p1" is 1.5 times 2, thus 3, and "0x1.8" is refused.
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    std::size_t i = 2;
    if (mantissaDigits(text, i, isHexDigit) == 0 || i >= text.size() || (text[i] != 'p' && text[i] != 'P')) {
        return false;
    }
    ++i;
    return exponentDigits(text, i) && i == text.size();
}

// One suffix letter is dropped whatever `T` is, so "1.5d" also parses as a `float`. Since 'f' is a
// hex digit as well, "0x1f" is cut to "0x1", which fits neither grammar, while "0x1p3f" gives 8.
template <typename T>
std::optional<T> parseLiteral(std::string_view text) noexcept {
    if (!text.empty() && std::string_view("fFdD").find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    // The sign is set aside just for the hex test; the conversion below gets the signed text.
    const std::string_view magnitude = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    if (!isHexFloat(magnitude)) {
        return parseFloating<T>(text);
    }
    const std::string copy(text);
    const long double wide = std::strtold(copy.c_str(), nullptr);
    // For `float`, "0x1p128" lies just above the largest finite value and is refused; a value too
    // small for `T` narrows towards zero instead.
    if (std::isinf(wide) || std::fabs(wide) > static_cast<long double>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(wide);
}

}  // namespace

std::optional<float> parseFloatLiteral(std::string_view text) noexcept { return parseLiteral<float>(text); }
std::optional<double> parseDoubleLiteral(std::string_view text) noexcept { return parseLiteral<double>(text); }

std::optional<std::int32_t> parseInteger(std::string_view text) noexcept { return parseIntegral<std::int32_t>(text); }
std::optional<std::int64_t> parseLong(std::string_view text) noexcept { return parseIntegral<std::int64_t>(text); }
// Takes no suffix, unlike `parseFloatLiteral`: "1.5f" is refused here.
std::optional<float> parseFloat(std::string_view text) noexcept { return parseFloating<float>(text); }
std::optional<double> parseDouble(std::string_view text) noexcept { return parseFloating<double>(text); }

std::string integerText(std::int64_t value) {
    char buffer[integerTextLength];
    return std::string(buffer, writeInteger(buffer, value));
}

// Not widened to `double` first, since 0.1f would then show the digits 0.10000000149011612.
std::string floatText(float value) { return RuntimeText::floatText(value); }

std::string doubleText(double value) { return base::doubleText(value); }

}  // namespace vesk::truffle::NumberText
