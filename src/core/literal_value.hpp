#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vesk::core {

// The constant of a literal: exactly one of a boolean, a 32-bit or 64-bit
// signed integer, a 64-bit float or a string. No other kind can be built (a
// 32-bit float or a char does not convert), so the kind test of the literal
// constructors is this type itself. A default-constructed value is absent,
// the missing value of a literal's presence check.
class CoreLiteralValue {
public:
    using Value = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string>;

    CoreLiteralValue() noexcept = default;

    // Implicit, so that a literal reads as its value.
    CoreLiteralValue(bool value) noexcept : value_(value) {}
    CoreLiteralValue(std::int32_t value) noexcept : value_(value) {}
    CoreLiteralValue(std::int64_t value) noexcept : value_(value) {}
    CoreLiteralValue(double value) noexcept : value_(value) {}
    CoreLiteralValue(std::string value) noexcept : value_(std::move(value)) {}
    CoreLiteralValue(const char* value) : value_(std::string(value)) {}
    template <typename T>
    CoreLiteralValue(T) = delete;  // every other kind, without conversion

    [[nodiscard]] const Value& value() const noexcept { return value_; }
    [[nodiscard]] explicit operator bool() const noexcept { return value_.index() != 0; }

    // Same kind and equal value; floats by bit pattern with one NaN, so NaN
    // equals NaN and 0.0 differs from -0.0.
    [[nodiscard]] bool operator==(const CoreLiteralValue& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // As the host runtime prints the boxed value: "true", "1", "1.0E10", the
    // string itself.
    [[nodiscard]] std::string toString() const;

private:
    Value value_;
};

}  // namespace vesk::core
