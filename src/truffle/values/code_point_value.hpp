#pragma once

#include <cstdint>
#include <string>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// One Unicode code point other than a surrogate,
// held inline in a value slot.
class CodePointValue {
public:
    // 0 to 0x10FFFF outside 0xD800..0xDFFF; anything else fails with the
    // argument error "invalid Unicode code point".
    [[nodiscard]] static Value of(std::int32_t value);

    [[nodiscard]] static constexpr bool isValid(std::int32_t value) noexcept {
        const auto bits = static_cast<std::uint32_t>(value);
        return (bits >> 16) < 17 && bits - 0xD800u >= 0x800u;
    }

    // The one-unit string, or the surrogate pair above 0xFFFF.
    [[nodiscard]] static std::u16string text(const Value& codePoint);
};

}  // namespace vesk::truffle::RuntimeValues
