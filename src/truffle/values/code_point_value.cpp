/*
 * Checks code points on the way into a value slot and turns them back into UTF-16 text.
 */
#include "truffle/values/code_point_value.hpp"

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

Value CodePointValue::of(std::int32_t value) {
    if (!isValid(value)) {
        throw base::ArgumentError(std::string("invalid Unicode code point"));
    }
    return Value::ofCheckedCodePoint(value);
}

std::u16string CodePointValue::text(const Value& codePoint) {
    const auto value = static_cast<std::uint32_t>(codePoint.asCodePoint());
    if (value < 0x10000u) {
        return std::u16string(1, static_cast<char16_t>(value));
    }
    // For 0x1F600 the offset is 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200
    // give 0xDE00.
    const std::uint32_t offset = value - 0x10000u;
    return {static_cast<char16_t>(0xD800u + (offset >> 10)), static_cast<char16_t>(0xDC00u + (offset & 0x3FFu))};
}

}  // namespace vesk::truffle::RuntimeValues
