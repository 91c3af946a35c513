/*
 * Does exact decimal arithmetic on an unscaled big integer and a power-of-ten scale. Parsing
 * collects the digits without their point and derives the scale from the fraction length and the
 * exponent. Sums and comparisons first lift both operands to a common scale, while products add
 * the scales under a range check. Only a reduction of the scale can lose digits, and there the
 * remainder decides the rounding.
 */
#include "ui/component/decimal.hpp"

#include <cmath>
#include <limits>

#include "base/host_numbers.hpp"

namespace vesk::ui::component {
namespace {

using Integer = Decimal::Integer;

// The exponent must not be negative, since the cast to unsigned would turn it into a huge power;
// callers pass the size of a scale difference.
Integer powerOfTen(std::int64_t exponent) { return boost::multiprecision::pow(Integer(10), static_cast<unsigned>(exponent)); }

// A scale the type can hold, else the arithmetic failure of an overflow.
std::int32_t checkedScale(std::int64_t scale) {
    // A scale too large means an amount too close to zero, hence the underflow; a scale too small
    // is the overflow.
    if (scale > std::numeric_limits<std::int32_t>::max()) {
        throw base::ArithmeticError(std::string("Underflow"));
    }
    if (scale < std::numeric_limits<std::int32_t>::min()) {
        throw base::ArithmeticError(std::string("Overflow"));
    }
    return static_cast<std::int32_t>(scale);
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

[[noreturn]] void refuse(std::string_view text) {
    throw DecimalFormatError("Not a decimal number: \"" + std::string(text) + "\"");
}

// The integer of a run of ASCII digits (leading zeros are not an octal
// prefix here, as they would be for cpp_int's own text constructor).
Integer digitsValue(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? Integer(0) : Integer(digits.substr(first));
}

// Both values at the larger of their scales.
std::pair<Integer, Integer> aligned(const Decimal& a, const Decimal& b, std::int32_t& scale) {
    scale = std::max(a.scale(), b.scale());
    const auto lift = [scale](const Decimal& d) {
        // Widened first, as the difference of two 32-bit scales may not fit in 32 bits. It is
        // never negative, because the target is the larger scale.
        const std::int64_t by = static_cast<std::int64_t>(scale) - d.scale();
        return by == 0 ? d.unscaledValue() : d.unscaledValue() * powerOfTen(by);
    };
    return {lift(a), lift(b)};
}

}  // namespace

// For "-1.50e1" the digits are "150", the fraction is 2 and the exponent 1, so the scale is 1 and
// the result is -15.0.
Decimal Decimal::parse(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    std::string digits;
    std::int64_t fraction = 0;
    bool point = false;
    // A second point ends the loop and is then refused as trailing text.
    for (; at < text.size() && (isDigit(text[at]) || (text[at] == '.' && !point)); ++at) {
        if (text[at] == '.') {
            point = true;
        } else {
            digits.push_back(text[at]);
            fraction += point ? 1 : 0;
        }
    }
    // Catches the empty text as well as a lone sign or point.
    if (digits.empty()) {
        refuse(text);
    }
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        if (at == text.size()) {
            refuse(text);
        }
        for (; at < text.size() && isDigit(text[at]); ++at) {
            exponent = exponent * 10 + (text[at] - '0');
            // Tested after every digit, so a long exponent is refused before the 64-bit
            // accumulator can overflow.
            if (exponent > std::numeric_limits<std::int32_t>::max()) {
                refuse(text);
            }
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (at != text.size()) {
        refuse(text);
    }
    const std::int64_t scale = fraction - exponent;
    if (scale > std::numeric_limits<std::int32_t>::max() || scale < std::numeric_limits<std::int32_t>::min()) {
        refuse(text);
    }
    Integer unscaled = digitsValue(digits);
    // An integer zero has no sign, so "-0.0" gives the same value as "0.0".
    return {negative ? Integer(-unscaled) : unscaled, static_cast<std::int32_t>(scale)};
}

Decimal Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) {
        throw DecimalFormatError(std::string("Infinite or NaN"));
    }
    return parse(base::doubleText(value));
}

Decimal Decimal::withScale(std::int32_t places) const {
    if (places == scale_) {
        return *this;
    }
    if (unscaled_.is_zero()) {
        return {Integer(0), places};
    }
    const std::int64_t by = static_cast<std::int64_t>(places) - scale_;
    if (by > 0) {
        return {unscaled_ * powerOfTen(by), places};
    }
    const Integer divisor = powerOfTen(-by);
    Integer quotient;
    Integer remainder;
    boost::multiprecision::divide_qr(unscaled_, divisor, quotient, remainder);
    // The division truncates toward zero. Taking -2.5 to scale 0 divides -25 by 10, giving -2 with
    // remainder -5; twice 5 reaches 10, so the result is -3. The step takes its sign from the
    // unscaled value because the quotient may be 0, as for 0.5.
    if (Integer(2 * boost::multiprecision::abs(remainder)) >= divisor) {
        quotient += unscaled_.sign();
    }
    return {quotient, places};
}

Decimal Decimal::operator+(const Decimal& other) const {
    std::int32_t scale = 0;
    auto [a, b] = aligned(*this, other, scale);
    return {a + b, scale};
}

Decimal Decimal::operator-(const Decimal& other) const {
    std::int32_t scale = 0;
    auto [a, b] = aligned(*this, other, scale);
    return {a - b, scale};
}

Decimal Decimal::operator*(const Decimal& other) const {
    return {unscaled_ * other.unscaled_, checkedScale(static_cast<std::int64_t>(scale_) + other.scale_)};
}

int Decimal::compareTo(const Decimal& other) const {
    // Different signs settle the order without scaling either value up, which can be costly when
    // the scales lie far apart.
    if (signum() != other.signum()) {
        return signum() < other.signum() ? -1 : 1;
    }
    std::int32_t scale = 0;
    const auto [a, b] = aligned(*this, other, scale);
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

std::string Decimal::toPlainString() const {
    const bool negative = unscaled_.sign() < 0;
    std::string digits = Integer(boost::multiprecision::abs(unscaled_)).str();
    if (scale_ <= 0) {
        // Zero gets no trailing zeros: 0E+3 prints as "0", not "0000".
        if (!unscaled_.is_zero()) {
            digits.append(static_cast<std::size_t>(-static_cast<std::int64_t>(scale_)), '0');
        }
    } else {
        const auto places = static_cast<std::size_t>(scale_);
        if (digits.size() <= places) {
            // Pads so that one digit stays before the point: 5 at scale 2 becomes "005", then
            // "0.05".
            digits.insert(0, places - digits.size() + 1, '0');
        }
        digits.insert(digits.size() - places, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

}  // namespace vesk::ui::component
