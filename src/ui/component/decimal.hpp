#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/multiprecision/cpp_int.hpp>

#include "base/failure.hpp"

namespace vesk::ui::component {

// A text that is not a decimal number.
class DecimalFormatError final : public base::ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// An arbitrary-precision decimal: an unscaled integer and a scale, the value
// being unscaled × 10^-scale. The scale is part of the value: 1.50 (150,
// scale 2) and 1.5 (15, scale 1) are equal in amount (compareTo gives 0) but
// not equal (==), and each keeps its own text. Results take the scale the
// operation fixes (the larger one for a sum, the sum of both for a product);
// rounding is always half up (a tie goes away from zero).
class Decimal {
public:
    using Integer = boost::multiprecision::cpp_int;

    // Zero with scale 0.
    Decimal() = default;
    Decimal(Integer unscaled, std::int32_t scale) : unscaled_(std::move(unscaled)), scale_(scale) {}
    explicit Decimal(std::int64_t value) : unscaled_(value) {}

    // An optional sign, digits with an optional point and fraction (at least
    // one digit in all), and an optional exponent ("e" or "E", a sign,
    // digits): "-1.50" (scale 2), "1E+100" (scale -100). Anything else fails
    // with a DecimalFormatError.
    [[nodiscard]] static Decimal parse(std::string_view text);
    // The shortest decimal text that reads back as `value` ("0.1", not its
    // binary expansion); NaN and the infinities fail with a DecimalFormatError.
    [[nodiscard]] static Decimal fromDouble(double value);

    [[nodiscard]] const Integer& unscaledValue() const noexcept { return unscaled_; }
    [[nodiscard]] std::int32_t scale() const noexcept { return scale_; }
    // -1, 0 or 1.
    [[nodiscard]] int signum() const noexcept { return unscaled_.sign(); }

    // The value with `places` digits after the point, rounded half up.
    [[nodiscard]] Decimal withScale(std::int32_t places) const;

    [[nodiscard]] Decimal operator+(const Decimal& other) const;
    [[nodiscard]] Decimal operator-(const Decimal& other) const;
    [[nodiscard]] Decimal operator*(const Decimal& other) const;

    // Compares the amounts, ignoring the scale: negative, zero or positive.
    [[nodiscard]] int compareTo(const Decimal& other) const;
    // Equal in amount and scale.
    [[nodiscard]] bool operator==(const Decimal& other) const = default;

    // Digits with a point where the scale puts one, never an exponent:
    // "-0.05", "100" for 1E+2, "2.50".
    [[nodiscard]] std::string toPlainString() const;

private:
    Integer unscaled_;
    std::int32_t scale_ = 0;
};

}  // namespace vesk::ui::component
