#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/component.hpp"

// Text and hash of the int-keyed maps inside provenance records.
namespace vesk::core::detail {

// "{0=a, 1=b}", in ascending key order.
template <typename Value>
[[nodiscard]] std::string mapText(const std::map<std::int32_t, Value>& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += std::to_string(key);
        out += '=';
        out += component::text(value);
    }
    return out + "}";
}

// The sum of key hash xor value hash, independent of iteration order.
template <typename Value>
[[nodiscard]] std::int32_t mapHash(const std::map<std::int32_t, Value>& map) noexcept {
    std::uint32_t hash = 0;
    for (const auto& [key, value] : map) {
        hash += static_cast<std::uint32_t>(key ^ component::hash(value));
    }
    return static_cast<std::int32_t>(hash);
}

}  // namespace vesk::core::detail
