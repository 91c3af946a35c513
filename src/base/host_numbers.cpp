#include "base/host_numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vesk::base {

namespace {

// The nearest whole number, halves up; NaN and the infinities stay.
double nearestHalfUp(double value) noexcept {
    const double whole = std::floor(value);
    // value - whole is exact for every finite double.
    return value - whole >= 0.5 ? whole + 1.0 : whole;
}

}  // namespace

std::int64_t roundHalfUp(double value) noexcept { return doubleToLong(nearestHalfUp(value)); }

std::int32_t roundHalfUpToInt(double value) noexcept { return doubleToInt(nearestHalfUp(value)); }

std::string doubleText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // The shortest round-trip digits, as "d.ddde+x".
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // The host text always has two significant digits to choose from: when one
    // digit reads back, the two digits nearest the value are taken if they
    // read back too (4.9E-324, not 5.0E-324, for the smallest subnormal).
    if (result.ptr - buffer < 2 || buffer[1] != '.') {
        char two[32];
        const auto rounded = std::to_chars(two, two + sizeof two - 1, value, std::chars_format::scientific, 1);
        *rounded.ptr = '\0';
        if (std::strtod(two, nullptr) == value) {
            result.ptr = std::copy(two, rounded.ptr, buffer);
        }
    }
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string out = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-3 && magnitude < 1e7) {
        if (exponent >= 0) {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits + std::string(whole - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, whole) + "." + digits.substr(whole);
            }
        } else {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
        return out;
    }
    out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" + std::to_string(exponent);
    return out;
}

}  // namespace vesk::base
