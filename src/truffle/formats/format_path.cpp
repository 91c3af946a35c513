/*
 * Renders the segments from outermost to innermost as one text, names and keys after a dot,
 * indexes in brackets.
 */
#include "truffle/formats/format_path.hpp"

#include "base/text.hpp"

namespace vesk::truffle {

std::string FormatPath::text() const {
    // Stays as it is for an empty path.
    std::string text = "$";
    for (const auto& segment : segments_) {
        if (const auto* field = std::get_if<std::string_view>(&segment)) {
            text += '.';
            text += *field;
        } else if (const auto* key = std::get_if<std::u16string>(&segment)) {
            text += '.';
            text += base::utf16ToUtf8Lossy(*key);
        } else {
            text += '[' + std::to_string(std::get<std::size_t>(segment)) + ']';
        }
    }
    return text;
}

}  // namespace vesk::truffle
