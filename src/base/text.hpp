#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text helpers shared by every layer. Core records hold valid UTF-8; the
// runtime's strings are UTF-16 code-unit sequences that may hold unpaired
// surrogates. Lengths and orders that the system counts "in characters" are
// UTF-16 code units.
namespace vesk::base {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;

// True when `text` holds no unpaired surrogate.
[[nodiscard]] bool isValidUtf16(std::u16string_view text) noexcept;

// The one code point `text` holds: a unit outside the surrogates or one
// surrogate pair. Anything else, a lone surrogate included, holds none.
[[nodiscard]] std::optional<char32_t> soleCodePoint(std::u16string_view text) noexcept;

// Converts valid UTF-8; fails with an argument error "value is not valid
// Unicode" otherwise.
[[nodiscard]] std::u16string utf8ToUtf16(std::string_view text);

// Converts any byte sequence, decoding each malformed byte as U+FFFD: for
// host texts (environment, arguments, paths) that need not be UTF-8.
[[nodiscard]] std::u16string utf8ToUtf16Lossy(std::string_view text);

// Converts UTF-16 without unpaired surrogates; fails with an argument error
// "value is not valid Unicode" otherwise.
[[nodiscard]] std::string utf16ToUtf8(std::u16string_view text);

// Converts any UTF-16 sequence, writing '?' for each unpaired surrogate, as a
// host runtime does when it encodes such text for output.
[[nodiscard]] std::string utf16ToUtf8Lossy(std::u16string_view text);

// The lossy UTF-8 form of UTF-16 text and whether it is exact (the text held
// no unpaired surrogate). For callers to whom such text means something of its
// own: a path that names no file, a value that would not go out as given.
struct Utf8Conversion {
    std::string text;
    bool exact;
};
[[nodiscard]] Utf8Conversion utf16ToUtf8Checked(std::u16string_view text);

// The number of UTF-16 code units of valid UTF-8 text.
[[nodiscard]] std::size_t utf16Length(std::string_view text) noexcept;

// The number of bytes of the UTF-8 form of UTF-16 text, without making it; an
// unpaired surrogate counts `unpairedBytes` (what the writer puts in its place).
[[nodiscard]] std::size_t utf8Length(std::u16string_view text, std::size_t unpairedBytes) noexcept;

// Ordinal comparison by UTF-16 code unit of two valid UTF-8 texts: negative,
// zero or positive. (UTF-8 byte order differs from it above U+FFFF.) Malformed
// sequences still give an antisymmetric answer, so unvalidated text can key a
// sorted container.
[[nodiscard]] int compareUtf16(std::string_view left, std::string_view right) noexcept;

// The 31-polynomial string hash over UTF-16 code units, with 32-bit wrap-around.
[[nodiscard]] std::int32_t stringHash(std::u16string_view text) noexcept;
[[nodiscard]] std::int32_t stringHash(std::string_view text) noexcept;

// White space of the blank test: U+0009..U+000D, U+001C..U+001F and every
// space, line or paragraph separator except the no-break spaces U+00A0,
// U+2007 and U+202F.
[[nodiscard]] bool isWhitespace(char32_t codePoint) noexcept;

// Empty or white space only. The UTF-16 form treats an unpaired surrogate as
// a non-space character.
[[nodiscard]] bool isBlank(std::string_view text) noexcept;
[[nodiscard]] bool isBlank(std::u16string_view text) noexcept;

// Decodes the code point that starts at `offset` and advances `offset` past
// it; a malformed byte decodes as U+FFFD and is skipped.
[[nodiscard]] char32_t decodeUtf8(std::string_view text, std::size_t& offset) noexcept;

// Appends the UTF-8 form of a scalar value.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace vesk::base
