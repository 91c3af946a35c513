/*
 * Implements the text algorithms over UTF-16 views: counting, walking, segmenting, searching,
 * trimming, case mapping, comparing and normalizing. Code point work decodes surrogate pairs by
 * hand, while graphemes, case mapping, normalization and character classes come from ICU.
 * Functions that return views point into the caller's text and copy nothing, so that text must
 * outlive them. The only state is a grapheme iterator kept per thread, which is set to the text at
 * the start of a walk and detached at its end. ICU errors that are checked become a
 * base::StateError.
 */
#include "truffle/intrinsics/text_operations.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "base/failure.hpp"
#include "base/text.hpp"

namespace vesk::truffle::TextOperations {
namespace {

// The high and low ranges do not overlap, so a single unit shows which half of a pair it is, and
// text can be read backwards as well as forwards.
bool isHigh(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point at `offset` and its width in units (2 for a pair).
char32_t codePointAt(std::u16string_view text, std::size_t offset, std::size_t& width) noexcept {
    // The offset must lie inside the text; the size test before the second read covers a high
    // surrogate in last place.
    const char16_t unit = text[offset];
    if (isHigh(unit) && offset + 1 < text.size() && isLow(text[offset + 1])) {
        width = 2;
        // Each half carries ten bits. For D83D DE00 that is 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[offset + 1] - 0xDC00);
    }
    width = 1;
    return unit;
}

// The code point that ends just before `end` and its width in units.
char32_t codePointBefore(std::u16string_view text, std::size_t end, std::size_t& width) noexcept {
    // Needs end to be at least 1; the test for 2 below keeps a low surrogate at the very start
    // from reading before the text.
    const char16_t unit = text[end - 1];
    if (isLow(unit) && end >= 2 && isHigh(text[end - 2])) {
        width = 2;
        return 0x10000 + ((static_cast<char32_t>(text[end - 2]) - 0xD800) << 10) + (unit - 0xDC00);
    }
    width = 1;
    return unit;
}

void check(UErrorCode status, const char* what) {
    // ICU warnings are not failures and pass this test, so only real errors throw.
    if (U_FAILURE(status)) {
        throw base::StateError(std::string(what) + " failed: " + u_errorName(status));
    }
}

bool isAscii(std::u16string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// A read-only ICU string over `text` (no copy).
icu::UnicodeString alias(std::u16string_view text) {
    // The false says that the text has no terminating NUL, which a view cannot promise. The result
    // borrows the units and must not outlive them.
    return icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
}

std::u16string fromIcu(const icu::UnicodeString& text) {
    // The length is passed explicitly because the ICU buffer need not end with a NUL.
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// Calls `boundary(position)` at every grapheme boundary after the start.
template <typename Boundary>
void forEachGraphemeEnd(std::u16string_view text, Boundary&& boundary) {
    // Making a character break iterator costs far more than using one, so each
    // thread keeps its own (an iterator is not safe to share between threads).
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        // Runs once per thread and callback type, since each instantiation of the template has its
        // own iterator. If check throws, the variable stays uninitialized and the next call tries
        // again. The root locale keeps the boundaries independent of the host's settings.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "grapheme segmentation");
        return made;
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    check(status, "grapheme segmentation");
    // Closes the UText on every way out, also when setText fails or the callback throws.
    const std::unique_ptr<UText, decltype(&utext_close)> owned(utext, &utext_close);
    iterator->setText(utext, status);
    check(status, "grapheme segmentation");
    // Position 0 is a boundary too but ends no cluster, so it is passed over. For "e" plus U+0301
    // followed by "x" the callback gets 2 and then 3; for an empty text it is not called.
    static_cast<void>(iterator->first());
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        boundary(static_cast<std::size_t>(end));
    }
    // The iterator must not keep pointing into `text`.
    const UChar none = 0;
    UText* empty = utext_openUChars(nullptr, &none, 0, &status);
    iterator->setText(empty, status);
    utext_close(empty);
}

// The instances belong to ICU and are shared, so the reference must not be deleted.
const icu::Normalizer2& normalizer(NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = nullptr;
    switch (form) {
        case NormalForm::NFC:
            instance = icu::Normalizer2::getNFCInstance(status);
            break;
        case NormalForm::NFD:
            instance = icu::Normalizer2::getNFDInstance(status);
            break;
        case NormalForm::NFKC:
            instance = icu::Normalizer2::getNFKCInstance(status);
            break;
        case NormalForm::NFKD:
            instance = icu::Normalizer2::getNFKDInstance(status);
            break;
    }
    // Must come before the dereference, since a failed lookup gives no usable instance.
    check(status, "normalization");
    return *instance;
}

}  // namespace

std::int32_t codePointSize(std::u16string_view text) noexcept {
    std::size_t pairs = 0;
    // Writing i + 1 < size instead of i < size - 1 keeps an empty text from wrapping around to a
    // huge bound.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (isHigh(text[i]) && isLow(text[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    // Each pair takes two units for one code point: "a😀" has 3 units and 1 pair, which gives 2.
    return static_cast<std::int32_t>(text.size() - pairs);
}

std::int32_t graphemeSize(std::u16string_view text) {
    std::int64_t count = 0;
    // The shortcut spares ASCII text the ICU iterator. "a\r\nb" has 4 units and one CR LF, which
    // gives 3.
    if (isAscii(text)) {
        // Among ASCII characters only CR LF forms a cluster of two.
        count = static_cast<std::int64_t>(text.size());
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            count -= static_cast<std::int64_t>(text[i] == u'\r' && text[i + 1] == u'\n');
        }
    } else {
        forEachGraphemeEnd(text, [&count](std::size_t) { ++count; });
    }
    // Counting in 64 bits lets a result too large for the language's integer fail instead of
    // wrapping.
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw base::ArithmeticError(std::string("integer overflow"));
    }
    return static_cast<std::int32_t>(count);
}

std::vector<std::u16string_view> graphemes(std::u16string_view text) {
    std::vector<std::u16string_view> clusters;
    std::size_t start = 0;
    // Every cluster starts where the one before it ended, so together they cover the text without
    // gaps; sliceGraphemes relies on that.
    forEachGraphemeEnd(text, [&](std::size_t end) {
        clusters.push_back(text.substr(start, end - start));
        start = end;
    });
    return clusters;
}

std::vector<char32_t> codePoints(std::u16string_view text) {
    std::vector<char32_t> points;
    // The number of units is an upper limit for the number of code points, so the vector never
    // grows during the loop.
    points.reserve(text.size());
    for (std::size_t offset = 0, width = 0; offset < text.size(); offset += width) {
        points.push_back(codePointAt(text, offset, width));
    }
    return points;
}

// The offset should be at a code point boundary; starting on the low half of a pair would count
// that half as a code point. For "a😀b" from 0, a count of 2 gives {3, 2} and a count of 5 gives
// {4, 3}.
CodePointWalk advanceCodePoints(std::u16string_view text, std::size_t offset, std::size_t count) noexcept {
    std::size_t passed = 0;
    for (; passed < count && offset < text.size(); ++passed) {
        // A high surrogate followed by a low one is one code point.
        offset += isHigh(text[offset]) && offset + 1 < text.size() && isLow(text[offset + 1]) ? 2 : 1;
    }
    return {offset, passed};
}

std::vector<std::u16string_view> split(std::u16string_view text, std::u16string_view separator) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::u16string_view::npos;
         found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        // Searching resumes after the whole separator, so matches cannot overlap. "a,,b" split at
        // "," gives "a", "" and "b".
        start = found + separator.size();
    }
    // The rest is always added, so an empty text gives one empty piece and a text ending in the
    // separator gets an empty last piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

std::u16string replace(std::u16string_view text, std::u16string_view target, std::u16string_view replacement,
                       bool firstOnly) {
    std::u16string result;
    std::size_t start = 0;
    for (std::size_t found = text.find(target); found != std::u16string_view::npos;
         found = text.find(target, start)) {
        result.append(text.substr(start, found - start));
        result.append(replacement);
        // The search goes on in the original text, so an inserted replacement is never searched
        // itself. Replacing "aa" by "b" in "aaa" gives "ba".
        start = found + target.size();
        if (firstOnly) {
            break;
        }
    }
    result.append(text.substr(start));
    return result;
}

bool isWhitespace(char32_t codePoint) noexcept {
    // The blank set plus the no-break spaces that the blank test leaves out.
    return base::isWhitespace(codePoint) || codePoint == 0x00A0 || codePoint == 0x2007 || codePoint == 0x202F;
}

std::u16string_view trimStart(std::u16string_view text) noexcept {
    std::size_t offset = 0;
    // codePointAt sets the width before the loop adds it. If everything is white space, offset
    // reaches the size and the result is empty.
    for (std::size_t width = 0; offset < text.size(); offset += width) {
        if (!isWhitespace(codePointAt(text, offset, width))) {
            break;
        }
    }
    return text.substr(offset);
}

std::u16string_view trimEnd(std::u16string_view text) noexcept {
    std::size_t end = text.size();
    // Steps back by whole code points; end > 0 is what codePointBefore requires.
    for (std::size_t width = 0; end > 0; end -= width) {
        if (!isWhitespace(codePointBefore(text, end, width))) {
            break;
        }
    }
    return text.substr(0, end);
}

std::u16string_view trim(std::u16string_view text) noexcept { return trimEnd(trimStart(text)); }

std::u16string toLowercase(std::u16string_view text) {
    // A real copy is needed because toLower changes the string in place. The root locale avoids
    // language rules such as the Turkish dotless i.
    icu::UnicodeString copy(text.data(), static_cast<std::int32_t>(text.size()));
    return fromIcu(copy.toLower(icu::Locale::getRoot()));
}

std::u16string toUppercase(std::u16string_view text) {
    icu::UnicodeString copy(text.data(), static_cast<std::int32_t>(text.size()));
    // Full case mapping can change the length: "ß" becomes "SS".
    return fromIcu(copy.toUpper(icu::Locale::getRoot()));
}

// Only A to Z are folded, so "É" and "é" differ. The size test also keeps std::equal from reading
// past the end of right.
bool equalsIgnoreCaseAscii(std::u16string_view left, std::u16string_view right) noexcept {
    const auto fold = [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
    };
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [&fold](char16_t a, char16_t b) { return fold(a) == fold(b); });
}

std::int32_t compareCodePoints(std::u16string_view left, std::u16string_view right) noexcept {
    // The final true asks for code point order. By units U+10000 (D800 DC00) would sort before
    // U+FFFD; by code point it sorts after.
    return u_strCompare(left.data(), static_cast<std::int32_t>(left.size()), right.data(),
                        static_cast<std::int32_t>(right.size()), true);
}

std::u16string normalize(std::u16string_view text, NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    // The alias is only read during this call, so borrowing the caller's units is enough.
    const icu::UnicodeString result = normalizer(form).normalize(alias(text), status);
    check(status, "normalization");
    return fromIcu(result);
}

bool isNormalized(std::u16string_view text, NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = normalizer(form).isNormalized(alias(text), status) != 0;
    check(status, "normalization");
    return normalized;
}

// Covers the decimal digits of all scripts, not just '0' to '9'.
bool isDecimalDigit(char32_t codePoint) noexcept { return u_isdigit(static_cast<UChar32>(codePoint)) != 0; }
bool isLetter(char32_t codePoint) noexcept { return u_isalpha(static_cast<UChar32>(codePoint)) != 0; }
// Tests the Uppercase property, which is wider than the category of uppercase letters: the circled
// letter U+24B6 has it too. isLowercase uses the matching Lowercase property.
bool isUppercase(char32_t codePoint) noexcept { return u_isUUppercase(static_cast<UChar32>(codePoint)) != 0; }
bool isLowercase(char32_t codePoint) noexcept { return u_isULowercase(static_cast<UChar32>(codePoint)) != 0; }

}  // namespace vesk::truffle::TextOperations
