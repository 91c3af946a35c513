/*
 * Sorts the text of a plain scalar into a token kind by testing the fixed spellings of null and
 * the Booleans, then integers, then floats, and falling back to string. The number matchers must
 * consume the whole text, so "12ab" stays a string. plainIsText asks the same classifier and then
 * also refuses radix integers and the merge key, which plainKind reports as strings.
 */
#include "truffle/formats/yaml_core_schema.hpp"

#include <algorithm>
#include <initializer_list>

namespace vesk::truffle::YamlCoreSchema {
namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) noexcept { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isOctalDigit(char c) noexcept { return c >= '0' && c <= '7'; }

bool oneOf(std::string_view text, std::initializer_list<std::string_view> words) noexcept {
    return std::find(words.begin(), words.end(), text) != words.end();
}

// [-+]? digits
bool isInteger(std::string_view text) noexcept {
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // An empty text or a lone sign leaves no digits. It is refused here because all_of holds for
    // an empty range.
    if (i == text.size()) {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), isDigit);
}

// 0o [0-7]+ | 0x [0-9a-fA-F]+
bool isRadixInteger(std::string_view text) noexcept {
    // Three characters are the prefix and at least one digit; without this bound "0x" would pass.
    if (text.size() < 3 || text[0] != '0') {
        return false;
    }
    const std::string_view digits = text.substr(2);
    switch (text[1]) {
        case 'o': return std::all_of(digits.begin(), digits.end(), isOctalDigit);
        case 'x': return std::all_of(digits.begin(), digits.end(), isHexDigit);
        default: return false;
    }
}

// [-+]? ( . digits | digits ( . digits? )? ) ( [eE] [-+]? digits )?, or an
// infinity or NaN in YAML's spelling.
bool isFloat(std::string_view text) noexcept {
    std::string_view rest = text;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
        rest.remove_prefix(1);
    }
    // Infinity is matched with the sign removed and NaN with it kept, so "-.inf" is a float and
    // "-.nan" is not.
    if (oneOf(rest, {".inf", ".Inf", ".INF"}) || oneOf(text, {".nan", ".NaN", ".NAN"})) {
        return true;
    }
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t first = i;
        while (i < rest.size() && isDigit(rest[i])) {
            ++i;
        }
        return i - first;
    };
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        fraction = digits();
    }
    // One side of the point needs a digit: "5." and ".5" pass, "." fails.
    if (whole == 0 && fraction == 0) {
        return false;
    }
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == rest.size();
}

}  // namespace

TokenKind plainKind(std::string_view text) noexcept {
    if (oneOf(text, {"", "~", "null", "Null", "NULL"})) {
        return TokenKind::VALUE_NULL;
    }
    if (oneOf(text, {"true", "True", "TRUE"})) {
        return TokenKind::VALUE_TRUE;
    }
    if (oneOf(text, {"false", "False", "FALSE"})) {
        return TokenKind::VALUE_FALSE;
    }
    // Integers are tested before floats because isFloat also accepts bare digits such as "42".
    if (isInteger(text)) {
        return TokenKind::VALUE_NUMBER_INT;
    }
    if (isFloat(text)) {
        return TokenKind::VALUE_NUMBER_FLOAT;
    }
    return TokenKind::VALUE_STRING;
}

bool plainIsText(std::string_view text) noexcept {
    return plainKind(text) == TokenKind::VALUE_STRING && !isRadixInteger(text) && text != "<<";
}

}  // namespace vesk::truffle::YamlCoreSchema
