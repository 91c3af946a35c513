/*
 * Calls the string, code point, text form and builder intrinsics directly, with a receiver and a
 * list of arguments, and compares the results with tables of cases. The fixture owns the callable
 * that runs an intrinsic, and its helpers unwrap the returned value as an integer, a boolean or
 * UTF-8 text. Inputs that UTF-8 cannot carry, such as unpaired surrogates, are built from UTF-16
 * units instead. Expected runtime failures are compared by error code and message together, so a
 * changed wording fails a test too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "intrinsic_fixture.hpp"
#include "truffle/values/code_point_value.hpp"

namespace vesk::truffle::testing {
namespace {

// Takes the code units as they are, so a test can pass an unpaired surrogate on to an intrinsic.
Value utf16(std::u16string units) { return RuntimeValues::string(std::move(units)); }

// Expects an array whose elements are strings and converts them in order, so that whole results
// can be compared with a plain vector.
std::vector<std::string> texts(const Value& array) {
    std::vector<std::string> result;
    for (const Value& element : array.as<RuntimeValues::ArrayValue>().list().elements()) {
        result.push_back(utf8(element));
    }
    return result;
}

class TextIntrinsicsTest : public ::testing::Test {
protected:
    std::int32_t integerOf(IntrinsicId id, const Value& receiver, std::vector<Value> arguments = {}) const {
        return call(id, receiver, std::move(arguments)).asInteger();
    }
    bool booleanOf(IntrinsicId id, const Value& receiver, std::vector<Value> arguments = {}) const {
        return call(id, receiver, std::move(arguments)).asBoolean();
    }
    std::string textOf(IntrinsicId id, const Value& receiver, std::vector<Value> arguments = {}) const {
        return utf8(call(id, receiver, std::move(arguments)));
    }

    // This is an object with a call operator, not a method. GoogleTest builds a new fixture for
    // each test, so tests do not share it.
    Intrinsics call;
};

TEST_F(TextIntrinsicsTest, CodePointAndGraphemeSizes) {
    struct Case {
        std::u16string text;
        std::int32_t codePoints, graphemes;
    };
    // Sizes are not counts of UTF-16 units: a, the emoji and b take four units but three code
    // points. The family is four people and three joiners, seven code points in one grapheme. In
    // the row of five code points the carriage return and line feed form one grapheme, which
    // leaves four.
    const std::vector<Case> cases{
        {u"", 0, 0},
        {u"a\U0001F600b", 3, 3},
        {u"e\u0301", 2, 1},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 7, 1},  // a family joined by ZWJ
        {u"\U0001F1E9\U0001F1EA", 2, 1},                                          // a flag
        {u"\r\n", 2, 1},
        {u"ab\r\nc", 5, 4},
        {std::u16string{u'a', char16_t{0xD800}}, 2, 2},  // an unpaired surrogate counts once
    };
    for (const Case& c : cases) {
        // The lossy conversion is used for the failure output because one case holds an unpaired
        // surrogate.
        EXPECT_EQ(integerOf(IntrinsicId::STRING_CODE_POINT_SIZE, utf16(c.text)), c.codePoints)
            << base::utf16ToUtf8Lossy(c.text);
        EXPECT_EQ(integerOf(IntrinsicId::STRING_GRAPHEME_SIZE, utf16(c.text)), c.graphemes)
            << base::utf16ToUtf8Lossy(c.text);
    }
    // The accent stays with its base letter, so three code points give two pieces.
    EXPECT_EQ(texts(call(IntrinsicId::STRING_GRAPHEMES, utf16(u"e\u0301x"))),
              (std::vector<std::string>{"e\u0301", "x"}));
}

TEST_F(TextIntrinsicsTest, CodePointSlicing) {
    const Value smiley = utf16(u"a\U0001F600b");
    struct Case {
        std::int32_t start, end;
        // The alternative held decides which check the loop makes. The literal's character type
        // picks it: a u"" literal is a slice and a plain literal is a message.
        std::variant<std::u16string, std::string> result;  // the slice, or the failure message
    };
    // The end is exclusive, and an index equal to the size is allowed, so 3..3 is an empty slice.
    // Index 4 would be valid in UTF-16 units but is outside the three code points. Bounds are
    // checked before order: 1..-1 is also reversed, yet it reports the index -1, while 2..1 has
    // both ends in range and reports the order.
    const std::vector<Case> cases{
        {1, 2, u"\U0001F600"},
        {3, 3, u""},
        {0, 3, u"a\U0001F600b"},
        {2, 3, u"b"},
        {0, 4, "code point index 4 is outside 0..3"},
        {2, 1, "code point slice start exceeds end"},
        {-1, 1, "code point index -1 is outside 0..3"},
        {1, -1, "code point index -1 is outside 0..3"},
    };
    for (const Case& c : cases) {
        // Wrapping the call delays it, so that an expected failure is raised inside
        // runtimeFailureOf and not before it.
        const auto slice = [&] {
            return call(IntrinsicId::STRING_SLICE_CODE_POINTS, smiley, {integer(c.start), integer(c.end)});
        };
        if (const auto* expected = std::get_if<std::u16string>(&c.result)) {
            EXPECT_EQ(slice().as<RuntimeValues::StringValue>().text(), *expected) << c.start << ".." << c.end;
        } else {
            EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(slice()); }),
                      (RuntimeFailure{RuntimeErrorCode::INDEX_OUT_OF_BOUNDS, std::get<std::string>(c.result)}));
        }
    }
    // Grapheme 1 is the accented letter, which is two code points long, so slicing by code points
    // from 1 to 2 would lose the accent.
    EXPECT_EQ(textOf(IntrinsicId::STRING_SLICE_GRAPHEMES, utf16(u"xe\u0301y"), {integer(1), integer(2)}),
              "e\u0301");
    EXPECT_EQ(runtimeFailureOf([&] {
                  static_cast<void>(call(IntrinsicId::STRING_SLICE_GRAPHEMES, text("ab"), {integer(0), integer(3)}));
              }),
              (RuntimeFailure{RuntimeErrorCode::INDEX_OUT_OF_BOUNDS, "grapheme index 3 is outside 0..2"}));
}

TEST_F(TextIntrinsicsTest, SplitKeepsEveryPiece) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    // A text with n separators gives n + 1 pieces, empty ones included: three commas in the first
    // row give four pieces. Matches are taken from the left and do not overlap, so splitting "aaa"
    // at "aa" matches once at the start and leaves "a".
    const std::vector<Case> cases{
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",", ",", {"", ""}},
        {"", ",", {""}},
        {"aaa", "aa", {"", "a"}},
        {"abc", "x", {"abc"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"a.b", ".", {"a", "b"}},  // no pattern syntax
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(call(IntrinsicId::STRING_SPLIT, text(c.text), {text(c.separator)})), c.pieces) << c.text;
    }
    // The empty separator is refused for an empty receiver as well, so the argument check does not
    // depend on there being text to split.
    for (const char* receiver : {"abc", ""}) {
        EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(IntrinsicId::STRING_SPLIT, text(receiver), {text("")})); }),
                  (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "string separator must not be empty"}));
    }
}

TEST_F(TextIntrinsicsTest, TrimAndBlankUseTheirOwnSets) {
    struct Case {
        std::u16string text;
        std::u16string trimmed;
        bool blank;
    };
    // An empty trim result does not imply a blank text: U+2007 and U+202F trim away yet do not
    // count as blank, just as U+00A0 does. U+001C belongs to both sets. U+0085, U+200B and U+FEFF
    // stay in place when trimmed.
    const std::vector<Case> cases{
        {u" \tx \u3000", u"x", false},
        {u"\u00A0", u"", false},  // a no-break space trims away but is not blank
        {u"\u2007\u202F", u"", false},
        {u"", u"", true},
        {u" \u2028\u2029\u205F\u1680\u001C", u"", true},
        {u"\u0085x", u"\u0085x", false},
        {u"\u200Bx\uFEFF", u"\u200Bx\uFEFF", false},
        {u"  a b  ", u"a b", false},
    };
    for (const Case& c : cases) {
        const Value value = utf16(c.text);
        EXPECT_EQ(call(IntrinsicId::STRING_TRIM, value).as<RuntimeValues::StringValue>().text(), c.trimmed)
            << base::utf16ToUtf8Lossy(c.text);
        EXPECT_EQ(booleanOf(IntrinsicId::STRING_IS_BLANK, value), c.blank) << base::utf16ToUtf8Lossy(c.text);
    }
    EXPECT_EQ(textOf(IntrinsicId::STRING_TRIM_START, text("  a  ")), "a  ");
    EXPECT_EQ(textOf(IntrinsicId::STRING_TRIM_END, text("  a  ")), "  a");
    // For the no-break space the code point test agrees with trimming and not with the blank test.
    EXPECT_TRUE(booleanOf(IntrinsicId::CODE_POINT_IS_WHITESPACE, RuntimeValues::CodePointValue::of(0x00A0)));
}

TEST_F(TextIntrinsicsTest, ComparisonsAndTests) {
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_STARTS_WITH, text("abc"), {text("")}));
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_ENDS_WITH, text("abc"), {text("bc")}));
    EXPECT_FALSE(booleanOf(IntrinsicId::STRING_CONTAINS, text("Abc"), {text("a")}));
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_CONTAINS, text("Abc"), {text("")}));
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_IS_EMPTY, text("")));
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_EQUALS_IGNORE_CASE_ASCII, text("HeLLo"), {text("hello")}));
    // The two letters differ only in case, but they lie outside ASCII and so are compared exactly.
    EXPECT_FALSE(booleanOf(IntrinsicId::STRING_EQUALS_IGNORE_CASE_ASCII, text("\u00C9"), {text("\u00E9")}));
    // U+10000 is below U+FFFF in code units, above it in code points.
    EXPECT_GT(integerOf(IntrinsicId::STRING_COMPARE_CODE_POINTS, utf16(u"\U00010000"), {utf16(u"\uFFFF")}), 0);
    EXPECT_LT(integerOf(IntrinsicId::STRING_COMPARE_CODE_POINTS, text("a"), {text("b")}), 0);
    EXPECT_EQ(textOf(IntrinsicId::STRING_REPLACE, text("a-b-c"), {text("-"), text("+")}), "a+b+c");
    // Only the first match is replaced, and an empty replacement deletes it; the second hyphen
    // stays.
    EXPECT_EQ(textOf(IntrinsicId::STRING_REPLACE_FIRST, text("a-b-c"), {text("-"), text("")}), "ab-c");
}

TEST_F(TextIntrinsicsTest, CaseAndNormalForms) {
    // Uppercasing can lengthen a text: the sharp s becomes two letters, so six characters turn
    // into seven.
    EXPECT_EQ(textOf(IntrinsicId::STRING_TO_UPPERCASE, text("stra\u00DFe")), "STRASSE");
    EXPECT_EQ(textOf(IntrinsicId::STRING_TO_LOWERCASE, text("\u00C9T\u00C9")), "\u00E9t\u00E9");
    // Both values show the same letter, one as a single code point and the other as a base letter
    // with a combining accent. Each is the input for one direction of normalization and for the
    // matching test.
    const Value composed = text("\u00E9");
    const Value decomposed = text("e\u0301");
    EXPECT_EQ(textOf(IntrinsicId::STRING_NORMALIZE_NFD, composed), "e\u0301");
    EXPECT_EQ(textOf(IntrinsicId::STRING_NORMALIZE_NFC, decomposed), "\u00E9");
    EXPECT_EQ(textOf(IntrinsicId::STRING_NORMALIZE_NFKC, text("\uFB01")), "fi");
    // The compatibility form splits the fraction into 1, the fraction slash U+2044 and 2.
    EXPECT_EQ(textOf(IntrinsicId::STRING_NORMALIZE_NFKD, text("\u00BD")), "1\u20442");
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_IS_NORMALIZED_NFC, composed));
    EXPECT_FALSE(booleanOf(IntrinsicId::STRING_IS_NORMALIZED_NFC, decomposed));
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_IS_NORMALIZED_NFD, decomposed));
    EXPECT_FALSE(booleanOf(IntrinsicId::STRING_IS_NORMALIZED_NFKD, text("\uFB01")));
    EXPECT_TRUE(booleanOf(IntrinsicId::STRING_IS_NORMALIZED_NFKC, text("fi")));
}

TEST_F(TextIntrinsicsTest, CodePoints) {
    const Value points = call(IntrinsicId::STRING_CODE_POINTS, utf16(u"7\U0001F600"));
    // The array stays alive through the named value points, since elements may refer into it.
    const auto& elements = points.as<RuntimeValues::ArrayValue>().list().elements();
    // An assertion that stops the test, because the lines below index both elements.
    ASSERT_EQ(elements.size(), 2U);
    EXPECT_EQ(integerOf(IntrinsicId::CODE_POINT_SCALAR_VALUE, elements[0]), 55);
    EXPECT_EQ(integerOf(IntrinsicId::CODE_POINT_SCALAR_VALUE, elements[1]), 0x1F600);
    EXPECT_EQ(textOf(IntrinsicId::TO_STRING, elements[1]), "\U0001F600");
    EXPECT_EQ(RuntimeValues::runtimeType(points)->toString(),
              builtinType("std.core.Array", {RuntimeValues::RuntimeTypes::codePointType()})->toString());

    struct Case {
        std::int32_t point;
        bool asciiDigit, decimalDigit, letter, upper, lower;
    };
    // An ASCII digit is also a decimal digit, but not the reverse. U+4E00 is a letter without
    // case, so both case tests are false for it.
    const std::vector<Case> cases{
        {'7', true, true, false, false, false},
        {0x0663, false, true, false, false, false},  // an Arabic-Indic digit
        {'A', false, false, true, true, false},
        {0x00E9, false, false, true, false, true},
        {0x4E00, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        const Value point = RuntimeValues::CodePointValue::of(c.point);
        EXPECT_EQ(booleanOf(IntrinsicId::CODE_POINT_IS_ASCII_DIGIT, point), c.asciiDigit) << c.point;
        EXPECT_EQ(booleanOf(IntrinsicId::CODE_POINT_IS_DECIMAL_DIGIT, point), c.decimalDigit) << c.point;
        EXPECT_EQ(booleanOf(IntrinsicId::CODE_POINT_IS_LETTER, point), c.letter) << c.point;
        EXPECT_EQ(booleanOf(IntrinsicId::CODE_POINT_IS_UPPERCASE, point), c.upper) << c.point;
        EXPECT_EQ(booleanOf(IntrinsicId::CODE_POINT_IS_LOWERCASE, point), c.lower) << c.point;
    }
    // Measuring a text with an unpaired surrogate works, but turning it into code points fails, as
    // a lone surrogate is not a scalar value.
    EXPECT_THROW(static_cast<void>(call(IntrinsicId::STRING_CODE_POINTS, utf16(std::u16string{u'a', char16_t{0xDC00}}))),
                 base::ArgumentError);
}

TEST_F(TextIntrinsicsTest, TextFormsOfValues) {
    struct Case {
        Value value;
        const char* text;
    };
    // Doubles switch to exponent form at 1e7 and above and below 0.001, so 1234567.5 and 0.001
    // stay plain while 1e7 and 1e-4 do not. At least one digit follows the point, and negative
    // zero keeps its sign. Floats print with float precision: 0.1F gives 0.1, not the longer
    // digits of its double value.
    const std::vector<Case> cases{
        {Value::ofDouble(1), "1.0"},
        {Value::ofDouble(1e8), "1.0E8"},
        {Value::ofDouble(1e7), "1.0E7"},
        {Value::ofDouble(1e-4), "1.0E-4"},
        {Value::ofDouble(0.001), "0.001"},
        {Value::ofDouble(1234567.5), "1234567.5"},
        {Value::ofDouble(-2.5e-10), "-2.5E-10"},
        {Value::ofDouble(4.9e-324), "4.9E-324"},
        {Value::ofDouble(std::numeric_limits<double>::max()), "1.7976931348623157E308"},
        {Value::ofDouble(-0.0), "-0.0"},
        {Value::ofDouble(std::nan("")), "NaN"},
        {Value::ofDouble(std::numeric_limits<double>::infinity()), "Infinity"},
        {Value::ofDouble(-std::numeric_limits<double>::infinity()), "-Infinity"},
        {Value::ofFloat(0.1F), "0.1"},
        {Value::ofFloat(1.0F / 3), "0.33333334"},
        {Value::ofFloat(1e10F), "1.0E10"},
        {Value::ofInteger(-5), "-5"},
        {Value::ofLong(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value::ofBoolean(true), "true"},
        {Value(), "Void"},
        {text("as is"), "as is"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(IntrinsicId::TO_STRING, c.value), c.text);
    }
}

TEST_F(TextIntrinsicsTest, BuildersAppendTextFormsAndSnapshot) {
    const Value made = call.construct(IntrinsicId::STRING_BUILDER_CONSTRUCT, builtinType("std.core.StringBuilder"));
    // Append returns the builder itself and not a copy, so calls can be chained on the result.
    EXPECT_TRUE(call(IntrinsicId::BUILDER_APPEND, made, {text("a")}).sameReference(made));
    call(IntrinsicId::BUILDER_APPEND, made, {integer(1)});
    // Taken before the last append, so it must still read "a1" after the builder has grown.
    const Value snapshot = call(IntrinsicId::BUILDER_TO_STRING, made);
    call(IntrinsicId::BUILDER_APPEND, made, {});
    EXPECT_EQ(utf8(snapshot), "a1");
    EXPECT_EQ(textOf(IntrinsicId::BUILDER_TO_STRING, made), "a1Void");
    // The size counts the text built so far: one for "a", one for "1" and four for "Void".
    EXPECT_EQ(integerOf(IntrinsicId::SIZE, made), 6);
}

}  // namespace
}  // namespace vesk::truffle::testing
