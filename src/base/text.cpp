/*
 * Converts between UTF-8 and UTF-16 and measures, compares, hashes and tests text by UTF-16 code
 * unit or code point. Decoding UTF-8 rests on validSequenceLength: isValidUtf8 stops where it
 * returns 0, while decodeUtf8 turns that into U+FFFD and moves on one byte. The strict converters
 * throw ArgumentError on bad input and the lossy ones substitute. Loops that decode pass their
 * offset to decodeUtf8, which moves it by at least one byte, so they end. The functions share no
 * state.
 */
#include "base/text.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/failure.hpp"

namespace vesk::base {
namespace {

bool isHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Length of the well-formed sequence at `offset`, or 0 when it is malformed.
std::size_t validSequenceLength(std::string_view text, std::size_t offset) noexcept {
    // The cast to unsigned char matters where plain char is signed: byte 0xE2 would otherwise be
    // negative and fail the range tests below. Callers must pass an offset inside the text, since
    // at(0) is read before any length test.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const std::size_t left = text.size() - offset;
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; they fall
    // through to the final return 0, as do stray continuation bytes and leads above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(at(1)) || !isContinuation(at(2))) {
            return 0;
        }
        if (lead == 0xE0 && at(1) < 0xA0) {
            return 0;  // overlong
        }
        if (lead == 0xED && at(1) >= 0xA0) {
            return 0;  // surrogate
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(at(1)) || !isContinuation(at(2)) || !isContinuation(at(3))) {
            return 0;
        }
        if (lead == 0xF0 && at(1) < 0x90) {
            return 0;  // overlong
        }
        if (lead == 0xF4 && at(1) >= 0x90) {
            return 0;  // above U+10FFFF
        }
        return 4;
    }
    return 0;
}

[[noreturn]] void invalidUnicode() { throw ArgumentError(std::string("value is not valid Unicode")); }

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // For U+1F600 the offset is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower
        // ten, 0x200, give 0xDE00.
        const char32_t offset = codePoint - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
}

// Converts UTF-16; an unpaired surrogate is written as `replacement`, or
// refused when `replacement` is 0. `exact` is cleared by a replacement.
std::string utf16ToUtf8With(std::u16string_view text, char replacement, bool* exact = nullptr) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Reverses appendUtf16: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200, which
            // is 0x1F600. The low half is then skipped, or it would be met again as an unpaired
            // surrogate.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            if (replacement == 0) {
                invalidUnicode();
            }
            out.push_back(replacement);
            if (exact != nullptr) {
                *exact = false;
            }
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// The first UTF-16 unit of a code point, and the second (0 when there is none).
std::pair<char16_t, char16_t> utf16Units(char32_t codePoint) noexcept {
    if (codePoint < 0x10000) {
        // 0 can stand for no second unit because a real one lies between 0xDC00 and 0xDFFF.
        return {static_cast<char16_t>(codePoint), 0};
    }
    const char32_t offset = codePoint - 0x10000;
    return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

}  // namespace

bool isValidUtf8(std::string_view text) noexcept {
    // Program texts are almost all ASCII: eight bytes without a high bit at a
    // time, each other sequence checked in full.
    constexpr std::uint64_t highBits = 0x8080808080808080U;
    for (std::size_t offset = 0; offset < text.size();) {
        if (text.size() - offset >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            // memcpy reads the word at any alignment, and the test does not depend on byte order
            // because the mask is the same in each byte. Fewer than eight remaining bytes go one
            // sequence at a time.
            std::memcpy(&word, text.data() + offset, sizeof word);
            if ((word & highBits) == 0) {
                offset += sizeof word;
                continue;
            }
        }
        const std::size_t length = validSequenceLength(text, offset);
        if (length == 0) {
            return false;
        }
        offset += length;
    }
    return true;
}

std::optional<char32_t> soleCodePoint(std::u16string_view text) noexcept {
    if (text.size() == 1 && !isHighSurrogate(text[0]) && !isLowSurrogate(text[0])) {
        return text[0];
    }
    if (text.size() == 2 && isHighSurrogate(text[0]) && isLowSurrogate(text[1])) {
        return 0x10000 + ((static_cast<char32_t>(text[0]) - 0xD800) << 10) + (text[1] - 0xDC00);
    }
    return std::nullopt;
}

bool isValidUtf16(std::u16string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i])) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1])) {
                return false;
            }
            ++i;
        } else if (isLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

char32_t decodeUtf8(std::string_view text, std::size_t& offset) noexcept {
    const std::size_t length = validSequenceLength(text, offset);
    if (length == 0) {
        // Moving one byte, not a whole sequence, lets decoding pick up at the next lead byte: 0xC3
        // followed by 'A' gives U+FFFD and then 'A'.
        ++offset;
        return 0xFFFD;
    }
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[offset + i])); };
    // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes E2 82 AC give 0x02, then 0x82, then 0x20AC.
    char32_t codePoint = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    offset += length;
    return codePoint;
}

// Does no check of its own: a surrogate would be written as three bytes that isValidUtf8 refuses,
// so utf16ToUtf8With filters those out first.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // No code point takes more UTF-16 units than UTF-8 bytes, so this one reservation is enough.
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        // Checked before decoding because decodeUtf8 reports malformed input as U+FFFD, which a
        // valid text may also contain.
        if (validSequenceLength(text, offset) == 0) {
            invalidUnicode();
        }
        appendUtf16(out, decodeUtf8(text, offset));
    }
    return out;
}

std::u16string utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        appendUtf16(out, decodeUtf8(text, offset));
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) { return utf16ToUtf8With(text, 0); }

std::string utf16ToUtf8Lossy(std::u16string_view text) { return utf16ToUtf8With(text, '?'); }

Utf8Conversion utf16ToUtf8Checked(std::u16string_view text) {
    bool exact = true;
    std::string converted = utf16ToUtf8With(text, '?', &exact);
    return {std::move(converted), exact};
}

std::size_t utf16Length(std::string_view text) noexcept {
    std::size_t units = 0;
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        // Counts lead bytes only: each starts one code point, and leads from 0xF0 start those
        // above U+FFFF, which need a surrogate pair. An 'a' followed by U+1F600 is five bytes and
        // gives 1 + 2 = 3.
        if (!isContinuation(b)) {
            units += b >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

std::size_t utf8Length(std::u16string_view text, std::size_t unpairedBytes) noexcept {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            bytes += 3;
        } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += unpairedBytes;
        }
    }
    return bytes;
}

int compareUtf16(std::string_view left, std::string_view right) noexcept {
    std::size_t i = 0;
    const std::size_t common = std::min(left.size(), right.size());
    while (i < common && left[i] == right[i]) {
        ++i;
    }
    // With one text a prefix of the other, the shorter comes first; two empty texts are equal.
    if (i == common) {
        return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
    }
    const std::size_t differing = i;
    // Back up to the start of the code point in which the texts differ; all
    // code points before it are equal. Both sides decide, so malformed text
    // is read from the same start whichever side it is on.
    while (i > 0 && (isContinuation(static_cast<unsigned char>(left[i])) ||
                     isContinuation(static_cast<unsigned char>(right[i])))) {
        --i;
    }
    std::size_t leftOffset = i;
    std::size_t rightOffset = i;
    const auto leftUnits = utf16Units(decodeUtf8(left, leftOffset));
    const auto rightUnits = utf16Units(decodeUtf8(right, rightOffset));
    // Compares the first units, then the second. U+FFFD sorts after U+1F600 because 0xFFFD is
    // above 0xD83D, though its first UTF-8 byte 0xEF is below 0xF0.
    if (leftUnits != rightUnits) {
        return leftUnits < rightUnits ? -1 : 1;
    }
    // Both malformed alike (each read as U+FFFD): the bytes decide, so the
    // order stays antisymmetric even for text that was never validated.
    return static_cast<unsigned char>(left[differing]) < static_cast<unsigned char>(right[differing]) ? -1 : 1;
}

std::int32_t stringHash(std::u16string_view text) noexcept {
    // Unsigned arithmetic gives the wrap-around without the undefined overflow of a signed type.
    // "ab" gives 31 * 97 + 98 = 3105.
    std::uint32_t hash = 0;
    for (const char16_t unit : text) {
        hash = 31 * hash + unit;
    }
    return static_cast<std::int32_t>(hash);
}

std::int32_t stringHash(std::string_view text) noexcept {
    std::uint32_t hash = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        // A code point above U+FFFF goes in as two units, so valid UTF-8 hashes the same as its
        // UTF-16 form.
        const auto [first, second] = utf16Units(decodeUtf8(text, offset));
        hash = 31 * hash + first;
        if (second != 0) {
            hash = 31 * hash + second;
        }
    }
    return static_cast<std::int32_t>(hash);
}

bool isWhitespace(char32_t c) noexcept {
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) {
        return true;
    }
    switch (c) {
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A && c != 0x2007;
    }
}

bool isBlank(std::string_view text) noexcept {
    for (std::size_t offset = 0; offset < text.size();) {
        // Malformed bytes decode to U+FFFD, which is not white space, so a text holding one is not
        // blank.
        if (!isWhitespace(decodeUtf8(text, offset))) {
            return false;
        }
    }
    return true;
}

bool isBlank(std::u16string_view text) noexcept {
    for (const char16_t unit : text) {
        if (!isWhitespace(unit)) {  // surrogates are never white space
            return false;
        }
    }
    return true;
}

}  // namespace vesk::base
