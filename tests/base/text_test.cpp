#include "base/text.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"

namespace vesk::base {
namespace {

TEST(Utf8Validation, RefusesEveryIllFormedSequence) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},            // é
        {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
        {"\xF0\x9F\x98\x80", true},    // U+1F600
        {"\xC0\xAF", false},           // overlong '/'
        {"\xE0\x80\xAF", false},       // overlong
        {"\xED\xA0\x80", false},       // lone high surrogate
        {"\xF0\x8F\xBF\xBF", false},   // overlong four-byte form
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
        {"\xC3", false},               // truncated
        {"\x80", false},               // stray continuation
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    }
    // Inside long ASCII text (read eight bytes at a time), at every position:
    // the ill-formed sequence is still found, and a well-formed one that
    // crosses an eight-byte boundary still passes.
    for (std::size_t at = 0; at <= 24; ++at) {
        for (const auto& c : cases) {
            const std::string text = std::string(at, 'a') + std::string(c.bytes) + std::string(24, 'b');
            EXPECT_EQ(isValidUtf8(text), c.valid) << at << " " << testing::PrintToString(std::string(c.bytes));
        }
    }
}

TEST(Utf16Conversion, RoundTripsAndRefusesLoneSurrogates) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const std::u16string units = utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x4E2D, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(units), text);
    EXPECT_EQ(utf16Length(text), 5u);

    const std::u16string lone{u'x', 0xD800, u'y'};
    EXPECT_FALSE(isValidUtf16(lone));
    EXPECT_THROW(
        {
            try {
                (void)utf16ToUtf8(lone);
            } catch (const ArgumentError& failure) {
                EXPECT_STREQ(failure.what(), "value is not valid Unicode");
                throw;
            }
        },
        ArgumentError);
    EXPECT_EQ(utf16ToUtf8Lossy(lone), "x?y");
    const Utf8Conversion checked = utf16ToUtf8Checked(lone);
    EXPECT_EQ(checked.text, "x?y");
    EXPECT_FALSE(checked.exact);
    const Utf8Conversion paired = utf16ToUtf8Checked(u"x\U0001F600?");
    EXPECT_EQ(paired.text, "x\xF0\x9F\x98\x80?");
    EXPECT_TRUE(paired.exact);
    EXPECT_THROW((void)utf8ToUtf16("\xED\xA0\x80"), ArgumentError);
}

TEST(Utf8Length, CountsTheConvertedBytesAndUnpairedSurrogatesAsTold) {
    struct Case {
        std::u16string text;
        std::size_t unpairedAsOne;
        std::size_t unpairedAsThree;
    };
    const Case cases[] = {
        {u"", 0, 0},
        {u"ascii", 5, 5},
        {{0x00E9, 0x07FF, 0x0800, 0xFFFF}, 10, 10},
        {{0xD83D, 0xDE00}, 4, 4},
        {{u'x', 0xD800, u'y'}, 3, 5},  // lone high surrogate
        {{0xDE00, 0xD83D}, 2, 6},      // low before high: two lone ones
        {{u'a', 0xD83D}, 2, 4},        // high surrogate at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Length(c.text, 1), c.unpairedAsOne) << c.text.size();
        EXPECT_EQ(utf8Length(c.text, 3), c.unpairedAsThree) << c.text.size();
        if (isValidUtf16(c.text)) {
            EXPECT_EQ(utf8Length(c.text, 1), utf16ToUtf8(c.text).size()) << c.text.size();
        }
    }
}

TEST(Utf16Order, ComparesByCodeUnitNotByCodePoint) {
    // U+FF5E (one unit 0xFF5E) sorts after U+1F600 (first unit 0xD83D) by
    // code unit, although its code point is smaller.
    const std::string fullwidthTilde = "\xEF\xBD\x9E";
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_GT(compareUtf16(fullwidthTilde, emoji), 0);
    EXPECT_LT(compareUtf16(emoji, fullwidthTilde), 0);
    EXPECT_LT(compareUtf16("ui", "ui.desktop"), 0);
    EXPECT_GT(compareUtf16("ui", "std"), 0);
    EXPECT_EQ(compareUtf16("same", "same"), 0);
    EXPECT_LT(compareUtf16("a\xC3\xA9", "a\xC3\xAA"), 0);
    // Truncated sequences that differ in one byte both read as U+FFFD: the
    // two directions must still give opposite signs.
    EXPECT_LT(compareUtf16("\xE4\x80", "\xE4\x81"), 0);
    EXPECT_GT(compareUtf16("\xE4\x81", "\xE4\x80"), 0);
    // A continuation byte on one side only: a valid supplementary character
    // against a broken one, in both directions.
    const std::string whole = "-\xF0\xB8\x98\xAD";
    const std::string broken = "-\xF0\xB8\x98\x38";
    EXPECT_LT(compareUtf16(whole, broken), 0);
    EXPECT_GT(compareUtf16(broken, whole), 0);
}

TEST(StringHash, MatchesTheUtf16Polynomial) {
    EXPECT_EQ(stringHash(std::string_view("")), 0);
    EXPECT_EQ(stringHash(std::string_view("hello")), 99162322);
    EXPECT_EQ(stringHash(std::string_view("std")), 114211);
    // Wraps around: "polygenelubricants" hashes to INT32_MIN.
    EXPECT_EQ(stringHash(std::string_view("polygenelubricants")), INT32_MIN);
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(stringHash(emoji), stringHash(utf8ToUtf16(emoji)));
    EXPECT_EQ(stringHash(emoji), 31 * 0xD83D + 0xDE00);
}

TEST(Blank, FollowsTheWhiteSpaceRule) {
    struct Case {
        std::string_view text;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"\t\n\x0B\x0C\r", true},
        {"\x1C\x1D\x1E\x1F", true},
        {"\xE3\x80\x80", true},       // U+3000 ideographic space
        {"\xE2\x80\xA8", true},       // U+2028 line separator
        {"\xE2\x80\x8A", true},       // U+200A hair space, the end of U+2000..U+200A
        {"\xC2\xA0", false},          // U+00A0 no-break space
        {"\xE2\x80\x87", false},      // U+2007 figure space
        {"\xE2\x80\xAF", false},      // U+202F narrow no-break space
        {"\xC2\x85", false},          // U+0085 is not a separator
        {" x ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBlank(c.text), c.blank) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(isBlank(std::u16string_view(utf8ToUtf16(c.text))), c.blank);
    }
    EXPECT_FALSE(isBlank(std::u16string_view(u"\xD800")));
}

}  // namespace
}  // namespace vesk::base
