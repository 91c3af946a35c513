/*
 * Measures text in terminal columns by asking ICU about one code point at a time; the string
 * overload adds up the results, so two emoji linked by a joiner count 2 + 0 + 2.
 */
#include "compiler/diagnostics/display_width.hpp"

#include <unicode/uchar.h>

#include "base/text.hpp"

namespace vesk::compiler {

std::size_t displayWidth(char32_t codePoint) noexcept {
    const auto c = static_cast<UChar32>(codePoint);
    if (codePoint == 0x200D || codePoint == 0xFE0F) {
        return 0;  // a joiner and the emoji selector attach to the character before
    }
    const auto category = u_charType(c);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
        return 0;
    }
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) {
        return 2;
    }
    return 1;
}

std::size_t displayWidth(std::string_view text) noexcept {
    std::size_t width = 0;
    // The loop has no step of its own: decodeUtf8 must move offset forward, or it would not end.
    for (std::size_t offset = 0; offset < text.size();) {
        width += displayWidth(base::decodeUtf8(text, offset));
    }
    return width;
}

}  // namespace vesk::compiler
