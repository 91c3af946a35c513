/*
 * Gives a literal value its equality, hash and text form. All three depend on the variant's active
 * alternative, so values of different kinds are never equal, even where their texts match.
 */
#include "core/literal_value.hpp"

#include <type_traits>

#include "base/hash.hpp"
#include "base/host_numbers.hpp"
#include "base/text.hpp"

namespace vesk::core {

bool CoreLiteralValue::operator==(const CoreLiteralValue& other) const noexcept {
    if (value_.index() != other.value_.index()) {
        return false;
    }
    if (const auto* number = std::get_if<double>(&value_)) {
        // Compares bits because `==` on doubles would treat 0.0 and -0.0 as equal and NaN as
        // unequal to itself.
        return base::doubleToLongBits(*number) == base::doubleToLongBits(std::get<double>(other.value_));
    }
    return value_ == other.value_;
}

std::int32_t CoreLiteralValue::hashCode() const noexcept {
    return std::visit(
        [](const auto& value) -> std::int32_t {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return base::stringHash(std::string_view(value));
            } else {
                return base::hashOf(value);
            }
        },
        value_);
}

// Strings come back without quotes, so the string "null" and the null literal read the same.
// Booleans and doubles need their own branches: `std::to_string` would print true as "1".
std::string CoreLiteralValue::toString() const {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<T, bool>) {
                return value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                return base::doubleText(value);
            } else {
                return std::to_string(value);
            }
        },
        value_);
}

}  // namespace vesk::core
