#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text algorithms of the string, code point and builder operations, over
// UTF-16 text. A surrogate pair is one code point; an unpaired surrogate
// counts as one code point of its own value.
namespace vesk::truffle::TextOperations {

[[nodiscard]] std::int32_t codePointSize(std::u16string_view text) noexcept;
// Extended grapheme clusters (Unicode's default segmentation); 0 for the empty text.
[[nodiscard]] std::int32_t graphemeSize(std::u16string_view text);
// The grapheme clusters in order.
[[nodiscard]] std::vector<std::u16string_view> graphemes(std::u16string_view text);
// The code points in order, unpaired surrogates included.
[[nodiscard]] std::vector<char32_t> codePoints(std::u16string_view text);
// Walks up to `count` code points forward from the code unit `offset`: where
// the walk stopped and how many code points it passed (fewer than `count`
// when the text ended first).
struct CodePointWalk {
    std::size_t offset;
    std::size_t passed;
};
[[nodiscard]] CodePointWalk advanceCodePoints(std::u16string_view text, std::size_t offset,
                                              std::size_t count) noexcept;

// The pieces between non-overlapping occurrences of a non-empty separator,
// searched left to right; empty pieces are kept.
[[nodiscard]] std::vector<std::u16string_view> split(std::u16string_view text, std::u16string_view separator);
// Every non-overlapping occurrence of a non-empty target (or only the first) replaced.
[[nodiscard]] std::u16string replace(std::u16string_view text, std::u16string_view target,
                                     std::u16string_view replacement, bool firstOnly);

// The language's white space: U+0009..U+000D, U+001C..U+001F and the space,
// line and paragraph separators, no-break spaces included.
[[nodiscard]] bool isWhitespace(char32_t codePoint) noexcept;
[[nodiscard]] std::u16string_view trimStart(std::u16string_view text) noexcept;
[[nodiscard]] std::u16string_view trimEnd(std::u16string_view text) noexcept;
[[nodiscard]] std::u16string_view trim(std::u16string_view text) noexcept;

[[nodiscard]] std::u16string toLowercase(std::u16string_view text);
[[nodiscard]] std::u16string toUppercase(std::u16string_view text);
[[nodiscard]] bool equalsIgnoreCaseAscii(std::u16string_view left, std::u16string_view right) noexcept;
// Negative, zero or positive as `left` orders before, with or after `right`
// by code point (not code unit).
[[nodiscard]] std::int32_t compareCodePoints(std::u16string_view left, std::u16string_view right) noexcept;

enum class NormalForm : std::uint8_t { NFC, NFD, NFKC, NFKD };
[[nodiscard]] std::u16string normalize(std::u16string_view text, NormalForm form);
[[nodiscard]] bool isNormalized(std::u16string_view text, NormalForm form);

// Code point classes of the host's character tables.
[[nodiscard]] bool isDecimalDigit(char32_t codePoint) noexcept;
[[nodiscard]] bool isLetter(char32_t codePoint) noexcept;
[[nodiscard]] bool isUppercase(char32_t codePoint) noexcept;
[[nodiscard]] bool isLowercase(char32_t codePoint) noexcept;

}  // namespace vesk::truffle::TextOperations
