#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/hash.hpp"
#include "base/text.hpp"

// Hashes of ABI records over their components, in declaration order, by the host runtime's rules: a string
// hashes over its UTF-16 units, an enum constant as its ordinal, an empty optional as 0, a list as the
// 31-polynomial from 1, a record by its own hashCode().
namespace vesk::abi::detail {

template <typename T>
concept HasHashCode = requires(const T& value) {
    { value.hashCode() } -> std::convertible_to<std::int32_t>;
};

[[nodiscard]] inline std::int32_t componentHash(std::string_view value) noexcept { return base::stringHash(value); }
[[nodiscard]] inline std::int32_t componentHash(bool value) noexcept { return base::hashOf(value); }

template <typename E>
    requires std::is_enum_v<E>
[[nodiscard]] constexpr std::int32_t componentHash(E constant) noexcept {
    return static_cast<std::int32_t>(constant);
}

template <HasHashCode T>
[[nodiscard]] std::int32_t componentHash(const T& value) {
    return value.hashCode();
}

template <typename T>
[[nodiscard]] std::int32_t componentHash(const std::optional<T>& value) {
    return value ? componentHash(*value) : 0;
}

template <typename T>
[[nodiscard]] std::int32_t componentHash(const std::vector<T>& values) {
    std::int32_t hash = 1;
    for (const auto& value : values) {
        hash = base::hashCombine(hash, componentHash(value));
    }
    return hash;
}

template <typename... Components>
[[nodiscard]] std::int32_t recordHash(const Components&... components) {
    std::int32_t hash = 0;
    ((hash = base::hashCombine(hash, componentHash(components))), ...);
    return hash;
}

}  // namespace vesk::abi::detail
