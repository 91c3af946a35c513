#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vesk::core {

// The qualified name of a built-in type of the runtime ("std.core.String").
class BuiltinTypeId {
public:
    // A blank value fails with "builtin type id must not be blank".
    explicit BuiltinTypeId(std::string value);

    [[nodiscard]] const std::string& value() const noexcept { return value_; }

    // By value, in UTF-16 code-unit order.
    [[nodiscard]] std::strong_ordering operator<=>(const BuiltinTypeId& other) const noexcept;
    [[nodiscard]] bool operator==(const BuiltinTypeId& other) const noexcept = default;

    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "BuiltinTypeId[value=std.core.String]".
    [[nodiscard]] std::string toString() const;

private:
    std::string value_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::BuiltinTypeId> {
    std::size_t operator()(const vesk::core::BuiltinTypeId& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
