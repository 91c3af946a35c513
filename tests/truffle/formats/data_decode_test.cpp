/*
 * Checks decoding of JSON and YAML text against a data shape: what is accepted, and how a refusal
 * is reported. Table rows name a format, a shape and a source; decodeText runs them, and the
 * outcome is compared with an expected DataValue or with the code, message and path of a
 * FormatFailure. Rows pick shapes through functions that are given the running test's Shapes
 * object, because expected enums and objects refer to the shapes inside it. Further tests pin
 * failure locations, limits at and just beyond their bounds, the checks on UTF-16 sources, and
 * number parsing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "format_fixtures.hpp"

namespace vesk::truffle::testing {
namespace {

using ShapeOf = std::function<const DataShape&(const Shapes&)>;
// Makes a function that fetches one shape from a Shapes object when the row is run. The explicit
// return type is needed: without it the lambda would return by value, and the reference that
// ShapeOf promises would not lead to the shape held in s.
#define SHAPE(member) [](const Shapes& s) -> const DataShape& { return *s.member; }

struct Refusal {
    std::string format;
    ShapeOf shape;
    std::string source;
    std::string code;
    std::string message;  // empty: the tokenizer's own message, not checked
    std::string path;
};

// Runs a row that must fail and returns the failure for the caller to compare. Exceptions of an
// unrelated type are not caught and end the test.
FormatFailure refusalOf(const Refusal& refusal, const Shapes& shapes) {
    try {
        const DataValue value = decodeText(refusal.format, refusal.shape(shapes), refusal.source);
        // Reached only when decoding succeeds. ADD_FAILURE records the problem without leaving the
        // function, so control goes on to the empty FormatFailure below, and its blank code then
        // fails the caller's comparison too.
        ADD_FAILURE() << refusal.format << " decoded " << refusal.source;
    } catch (const FormatFailure& failure) {
        return failure;
    }
    return FormatFailure("", "", "");
}

// The number rows mark a length limit from above: 1. with 999 zeros has 1,001 characters and is
// refused here, while ReadsValuesOfEveryShape accepts it with 998 zeros, which makes 1,000.
TEST(DataDecodeTest, RefusesWithCodeMessageAndPath) {
    const Shapes shapes;
    // One character more than the longest string that LimitsHoldAtTheirBounds accepts.
    const std::string big = std::string(1'048'577, 'x');
    // Field failures carry the field in their path even when it is absent: {} against item gives
    // $.id. Text that the tokenizer cannot read is reported at $, also inside an object, as {"a":}
    // shows. For Integer, 1.0 and 1e2 count as out of range and not as a wrong type. The key type
    // of byNumber is checked even for the empty mapping. An anchor on a value is reported at $.a,
    // but one on the key at $, because that key is not part of the path yet.
    const Refusal cases[] = {
        {"JSON", SHAPE(integer), "", "VESK-JSON-SYNTAX", "expected a JSON value", "$"},
        {"JSON", SHAPE(integer), "   ", "VESK-JSON-SYNTAX", "expected a JSON value", "$"},
        {"YAML", SHAPE(integer), "", "VESK-YAML-SYNTAX", "expected a YAML value", "$"},
        {"YAML", SHAPE(integer), "# only a comment\n", "VESK-YAML-SYNTAX", "expected a YAML value", "$"},
        {"JSON", SHAPE(integer), "1 2", "VESK-JSON-SYNTAX", "multiple JSON documents are not allowed", "$"},
        {"YAML", SHAPE(integer), "1\n---\n2\n", "VESK-YAML-SYNTAX", "multiple YAML documents are not allowed", "$"},
        {"JSON", SHAPE(item), R"({"id":1,"b":2})", "VESK-JSON-UNKNOWN-FIELD", "unknown field 'b'", "$.b"},
        {"JSON", SHAPE(item), R"({"id":1,"id":1})", "VESK-JSON-DUPLICATE-FIELD", "duplicate field 'id'", "$.id"},
        {"JSON", SHAPE(item), R"({"note":"x","id":1,"note":null})", "VESK-JSON-DUPLICATE-FIELD",
         "duplicate field 'note'", "$.note"},
        {"JSON", SHAPE(item), "{}", "VESK-JSON-MISSING-FIELD", "required field is missing", "$.id"},
        {"JSON", SHAPE(secret), R"({"id":1,"cache":"x"})", "VESK-JSON-UNKNOWN-FIELD", "unknown field 'cache'",
         "$.cache"},
        {"YAML", SHAPE(item), "note: x\n", "VESK-YAML-MISSING-FIELD", "required field is missing", "$.id"},
        {"JSON", SHAPE(item), "null", "VESK-JSON-TYPE", "expected start_object but found value_null", "$"},
        {"JSON", SHAPE(item), "[]", "VESK-JSON-TYPE", "expected start_object but found start_array", "$"},
        {"JSON", SHAPE(string), "null", "VESK-JSON-TYPE", "expected value_string but found value_null", "$"},
        {"JSON", SHAPE(string), "1", "VESK-JSON-TYPE", "expected value_string but found value_number_int", "$"},
        {"JSON", SHAPE(boolean), "\"true\"", "VESK-JSON-TYPE", "expected boolean", "$"},
        {"JSON", SHAPE(integer), "1.0", "VESK-JSON-NUMBER", "Integer is out of range", "$"},
        {"JSON", SHAPE(integer), "1e2", "VESK-JSON-NUMBER", "Integer is out of range", "$"},
        {"JSON", SHAPE(integer), "2147483648", "VESK-JSON-NUMBER", "Integer is out of range", "$"},
        {"JSON", SHAPE(integer), "-2147483649", "VESK-JSON-NUMBER", "Integer is out of range", "$"},
        {"JSON", SHAPE(integer), "\"1\"", "VESK-JSON-TYPE", "expected number", "$"},
        {"JSON", SHAPE(longValue), "9223372036854775808", "VESK-JSON-NUMBER", "Long is out of range", "$"},
        {"JSON", SHAPE(doubleValue), "1e400", "VESK-JSON-NUMBER", "Double is out of range", "$"},
        {"JSON", SHAPE(floatValue), "3.5e38", "VESK-JSON-NUMBER", "Float is out of range", "$"},
        {"YAML", SHAPE(doubleValue), ".inf", "VESK-YAML-NUMBER", "Double is out of range", "$"},
        {"JSON", SHAPE(codePoint), "\"\"", "VESK-JSON-CODE-POINT", "expected one Unicode code point", "$"},
        {"JSON", SHAPE(codePoint), "\"ab\"", "VESK-JSON-CODE-POINT", "expected one Unicode code point", "$"},
        // A lone surrogate is text but no code point.
        {"JSON", SHAPE(codePoint), R"("\ud800")", "VESK-JSON-CODE-POINT", "expected one Unicode code point", "$"},
        {"JSON", SHAPE(codePoint), R"("\udc00")", "VESK-JSON-CODE-POINT", "expected one Unicode code point", "$"},
        {"JSON", SHAPE(status), "\"active\"", "VESK-JSON-ENUM", "unknown enum variant 'active'", "$"},
        {"JSON", SHAPE(counts), R"({"a":1,"a":2})", "VESK-JSON-DUPLICATE-KEY", "duplicate mapping key", "$.a"},
        {"JSON", SHAPE(byNumber), R"({"1":"x"})", "VESK-JSON-MAP-KEY", "JSON mapping key must be String", "$"},
        {"YAML", SHAPE(byNumber), "{}", "VESK-YAML-MAP-KEY", "YAML mapping key must be String", "$"},
        {"JSON", SHAPE(counts), R"({"a":"x"})", "VESK-JSON-TYPE", "expected number", "$.a"},
        {"JSON", SHAPE(node), R"({"name":"a","children":[{"name":"b","children":[{"name":1}]}]})", "VESK-JSON-TYPE",
         "expected value_string but found value_number_int", "$.children[0].children[0].name"},
        {"JSON", SHAPE(string), "\"" + big + "\"", "VESK-JSON-LIMIT", "JSON string exceeds the length limit", "$"},
        {"JSON", SHAPE(integer), std::string(1001, '1'), "VESK-JSON-LIMIT", "", "$"},
        {"JSON", SHAPE(doubleValue), "1." + std::string(999, '0'), "VESK-JSON-LIMIT", "", "$"},
        {"JSON", SHAPE(counts), R"({"a":})", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(integers), "[1,]", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(integers), "[1,,2]", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(integer), "01", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(integer), "+1", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(doubleValue), "NaN", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(counts), "{'a':1}", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(counts), "{a:1}", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(integer), "1 // comment", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(string), "\"\xC3\"", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(string), "\"\xED\xA0\x80\"", "VESK-JSON-SYNTAX", "", "$"},
        // Overlong forms: U+00E9 in three bytes, U+FFFF in four, in a value and in a key.
        {"JSON", SHAPE(string), "\"\xE0\x83\xA9\"", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(string), "\"\xF0\x8F\xBF\xBF\"", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(counts), "{\"\xE0\x83\xA9\":1}", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(string), "\"a\tb\"", "VESK-JSON-SYNTAX", "", "$"},
        {"JSON", SHAPE(integers), "[1", "VESK-JSON-SYNTAX", "", "$"},
        {"YAML", SHAPE(counts), "a: &x 1\n", "VESK-YAML-UNSUPPORTED-FEATURE", "YAML anchors and tags are not supported",
         "$.a"},
        {"YAML", SHAPE(counts), "c: !!str 1\n", "VESK-YAML-UNSUPPORTED-FEATURE",
         "YAML anchors and tags are not supported", "$.c"},
        {"YAML", SHAPE(counts), "&k a: 1\n", "VESK-YAML-UNSUPPORTED-FEATURE", "YAML anchors and tags are not supported",
         "$"},
        {"YAML", SHAPE(strings), "- &x a\n- *x\n", "VESK-YAML-UNSUPPORTED-FEATURE",
         "YAML anchors and tags are not supported", "$[0]"},
        {"YAML", SHAPE(counts), "? [a]\n: 1\n", "VESK-YAML-SYNTAX", "", "$"},
        {"YAML", SHAPE(counts), "a: \"x\n", "VESK-YAML-SYNTAX", "", "$"},
    };
    for (const Refusal& refusal : cases) {
        // The source is cut to 80 characters because one row carries more than a million, which
        // would drown the failure output.
        SCOPED_TRACE(refusal.format + " " + refusal.source.substr(0, 80));
        const FormatFailure failure = refusalOf(refusal, shapes);
        EXPECT_EQ(failure.code(), refusal.code);
        if (!refusal.message.empty()) {
            EXPECT_EQ(failure.message(), refusal.message);
        } else {
            // A row without an expected message still demands that there is one: value_or makes an
            // absent message empty, so absent and empty both fail.
            EXPECT_FALSE(failure.message().value_or("").empty());
        }
        EXPECT_EQ(failure.path(), refusal.path);
    }
}

// The expected value is a function because an enum or object value refers to its shape, and that
// shape must come from the same Shapes object that the source is decoded with.
struct Reading {
    std::string format;
    ShapeOf shape;
    std::string source;
    std::function<DataValue(const Shapes&)> expected;
};

TEST(DataDecodeTest, ReadsValuesOfEveryShape) {
    const Shapes shapes;
    // Turns a value that needs no shape into a row's expected function. v is captured by copy,
    // since the parameter is gone once this call returns.
    const auto value = [](DataValue v) { return [v](const Shapes&) { return v; }; };
    // Builds the expected mapping in the order given; the rows list b before a, just as their
    // sources do.
    const auto entries = [](std::vector<std::pair<std::u16string, std::int32_t>> pairs) {
        DataValue::Map map;
        for (auto& [key, number] : pairs) {
            map.entries.emplace_back(DataValue(key), DataValue(number));
        }
        return DataValue(std::move(map));
    };
    const Reading cases[] = {
        {"JSON", SHAPE(integer), "-0", value(std::int32_t{0})},
        {"JSON", SHAPE(integer), " 2147483647 ", value(std::int32_t{2147483647})},
        {"YAML", SHAPE(integer), "+5", value(std::int32_t{5})},
        {"JSON", SHAPE(longValue), "-9223372036854775808", value(std::int64_t{INT64_MIN})},
        {"JSON", SHAPE(doubleValue), "1e-400", value(0.0)},
        {"JSON", SHAPE(doubleValue), "1", value(1.0)},
        // The longest number text the limit admits.
        {"JSON", SHAPE(doubleValue), "1." + std::string(998, '0'), value(1.0)},
        {"JSON", SHAPE(floatValue), "0.1", value(0.1f)},
        {"JSON", SHAPE(boolean), "true", value(true)},
        {"YAML", SHAPE(boolean), "False", value(false)},
        {"JSON", SHAPE(string), R"("a\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", value(std::u16string(u"a\"\\/\b\f\n\r\té😀"))},
        {"JSON", SHAPE(string), R"("\ud800x")", value(std::u16string(u"\xD800x"))},
        {"JSON", SHAPE(string), "\"é\"", value(std::u16string(u"é"))},
        {"YAML", SHAPE(string), "'1'", value(std::u16string(u"1"))},
        {"YAML", SHAPE(string), "hello world", value(std::u16string(u"hello world"))},
        {"JSON", SHAPE(codePoint), "\"é\"", value(DataValue::CodePoint{U'é'})},
        {"JSON", SHAPE(codePoint), R"("\ud83d\ude00")", value(DataValue::CodePoint{U'😀'})},
        {"JSON", SHAPE(status), "\"Active\"", [](const Shapes& s) { return DataValue(DataValue::Enum{s.status.get(), 0}); }},
        {"JSON", SHAPE(counts), R"({"b":1,"a":2})", [&](const Shapes&) { return entries({{u"b", 1}, {u"a", 2}}); }},
        {"YAML", SHAPE(counts), "b: 1\na: 2\n", [&](const Shapes&) { return entries({{u"b", 1}, {u"a", 2}}); }},
        {"JSON", SHAPE(item), R"({"id":1})",
         [](const Shapes& s) { return object(*s.item, {std::int32_t{1}, DataValue()}); }},
        {"JSON", SHAPE(item), R"({"note":null,"id":1})",
         [](const Shapes& s) { return object(*s.item, {std::int32_t{1}, DataValue()}); }},
        {"YAML", SHAPE(item), "id: 1\nnote: ~\n",
         [](const Shapes& s) { return object(*s.item, {std::int32_t{1}, DataValue()}); }},
        {"JSON", SHAPE(secret), R"({"id":3})",
         [](const Shapes& s) { return object(*s.secret, {std::int32_t{3}, DataValue()}); }},
        {"JSON", SHAPE(integerArray), "[1, 2]",
         value(sequence(SequenceKind::ARRAY, {std::int32_t{1}, std::int32_t{2}}))},
        {"YAML", SHAPE(integers), "- 1\n- 2\n", value(sequence(SequenceKind::LIST, {std::int32_t{1}, std::int32_t{2}}))},
        {"JSON", SHAPE(node), R"({"name":"a","children":[{"name":"b","children":[]}]})",
         [](const Shapes& s) {
             // A node holds a list of nodes, so the expected value nests the same way: a has a
             // list with b in it, and b has an empty list, not an absent one.
             return object(*s.node, {std::u16string(u"a"),
                                     sequence(SequenceKind::LIST, {object(*s.node, {std::u16string(u"b"),
                                                                                    sequence(SequenceKind::LIST, {})})})});
         }},
    };
    for (const Reading& reading : cases) {
        SCOPED_TRACE(reading.format + " " + reading.source);
        EXPECT_EQ(decodeText(reading.format, reading.shape(shapes), reading.source), reading.expected(shapes));
    }
}

TEST(DataDecodeTest, TokenizerFailuresCarryTheirLocation) {
    const Shapes shapes;
    try {
        static_cast<void>(decodeText("JSON", *shapes.counts, "{\"a\":}"));
        FAIL();
    } catch (const FormatFailure& failure) {
        // The location holds the byte offset, counted from 0, then line and column, counted from
        // 1. The closing brace of {"a":} is the sixth byte, hence offset 5 and column 6.
        EXPECT_EQ(failure.location(), (FormatLocation{5, 1, 6}));
    }
    try {
        // Offsets count bytes: é is two.
        static_cast<void>(decodeText("JSON", *shapes.strings, "[\"é\",\n x]"));
        FAIL();
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.location(), (FormatLocation{8, 2, 2}));
    }
    try {
        static_cast<void>(decodeText("JSON", *shapes.integer, "  "));
        FAIL();
    } catch (const FormatFailure& failure) {
        // Blank input has no token to point at, so the failure is placed at the start and not
        // behind the two spaces.
        EXPECT_EQ(failure.location(), FormatLocation::start());
    }
}

TEST(DataDecodeTest, LimitsHoldAtTheirBounds) {
    const Shapes shapes;
    // The length limit counts the content and not the quotes: 1,048,576 characters pass although
    // the source is two bytes longer.
    const std::string longest = "\"" + std::string(1'048'576, 'x') + "\"";
    EXPECT_NO_THROW(static_cast<void>(decodeText("JSON", *shapes.string, longest)));
    EXPECT_NO_THROW(static_cast<void>(decodeText("YAML", *shapes.string, longest)));

    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const auto deep = nested(128);
    // integers is already a list and counts as the first level, so the 127 rounds from i = 1 make
    // 128 levels, matching the brackets. The innermost list is empty, so no integer is read.
    ShapePtr deepShape = shapes.integers;
    for (int i = 1; i < 128; ++i) {
        deepShape = list(deepShape);
    }
    EXPECT_NO_THROW(static_cast<void>(decodeText("JSON", *deepShape, deep)));
    EXPECT_NO_THROW(static_cast<void>(decodeText("YAML", *deepShape, deep)));
    // The 129th open container trips the tokenizer's own constraint.
    for (const char* format : {"JSON", "YAML"}) {
        try {
            // The shape gets one more level as well. Its depth then agrees with the 129 brackets,
            // and only the nesting limit is left to refuse the source.
            static_cast<void>(decodeText(format, *list(deepShape), nested(129)));
            FAIL();
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.code(), std::string("VESK-") + format + "-LIMIT");
            EXPECT_EQ(failure.path(), "$");
            EXPECT_NE(failure.location(), FormatLocation::start());
        }
    }

    // A million elements read; one more is refused before it is read.
    std::string elements = "[0";
    // elements already holds one 0, so the loop adds 999,999 more and stops at a million. The
    // closing bracket is left off so that both sources below can be made from the same text.
    for (int i = 1; i < 1'000'000; ++i) {
        elements += ",0";
    }
    EXPECT_NO_THROW(static_cast<void>(decodeText("JSON", *shapes.integers, elements + "]")));
    try {
        static_cast<void>(decodeText("JSON", *shapes.integers, elements + ",0]"));
        FAIL();
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.code(), "VESK-JSON-LIMIT");
        EXPECT_EQ(failure.message(), "JSON collection exceeds the element limit");
        EXPECT_EQ(failure.path(), "$");
    }

    // The byte limit is checked on the UTF-8 form, before tokenizing.
    const std::string exact = "\"" + std::string(8'388'606, 'x') + "\"";
    // exact is 8,388,606 characters and two quotes, 8,388,608 bytes in all. That is just within
    // the byte limit, so it gets past that check and fails on the string length instead. The
    // message is what tells the two limits apart, so it is the part that is compared.
    try {
        static_cast<void>(decodeText("JSON", *shapes.string, exact));
        FAIL();
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.message(), "JSON string exceeds the length limit");
    }
    for (const char* format : {"JSON", "YAML"}) {
        try {
            // One trailing space brings the source to 8,388,609 bytes. The string inside is still
            // too long as well, but the byte check comes first and its message is the one
            // reported.
            static_cast<void>(decodeText(format, *shapes.string, exact + " "));
            FAIL();
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.message(), std::string(format) + " input exceeds the byte limit");
            EXPECT_EQ(failure.path(), "$");
        }
    }
}

TEST(DataDecodeTest, RuntimeTextSourcesAreCheckedBeforeTokenizing) {
    const Shapes shapes;
    DataValueModel model;
    // Non-ASCII text at every offset within a run of ASCII units.
    for (std::size_t offset = 0; offset < 9; ++offset) {
        // The text has 14 units in each round: nine ASCII letters split around é, the surrogate
        // pair of 😀, \x7F and \x80. The last two lie on either side of the step from one to two
        // bytes in UTF-8. Shifting the group by offset would catch a conversion that handles ASCII
        // in blocks and goes wrong when other text begins in the middle of one.
        const std::u16string text = std::u16string(offset, u'a') + u"é😀\x7F\x80" + std::u16string(9 - offset, u'b');
        EXPECT_EQ(decode(JacksonDataRuntime::json(), u"\"" + text + u"\"", *shapes.string, model), DataValue(text));
    }

    // Returns the code and message of a refusal. If the source decodes, the failure is recorded
    // and the empty pair returned at the end matches neither of the expected pairs.
    const auto refusal = [&](const std::u16string& source) -> std::pair<std::string, std::string> {
        try {
            static_cast<void>(decode(JacksonDataRuntime::json(), source, *shapes.string, model));
            ADD_FAILURE() << "decoded a source of " << source.size() << " units";
        } catch (const FormatFailure& failure) {
            return {failure.code(), failure.message().value_or("")};
        }
        return {};
    };
    const std::pair<std::string, std::string> surrogate{"VESK-JSON-SYNTAX", "JSON input holds an unpaired surrogate"};
    const std::pair<std::string, std::string> limit{"VESK-JSON-LIMIT", "JSON input exceeds the byte limit"};
    EXPECT_EQ(refusal(u"\"\xD800\""), surrogate);
    EXPECT_EQ(refusal(u"\"" + std::u16string(100, u'a') + u"\xDC00\""), surrogate);
    // Within the limit in units, beyond it in bytes; the size is checked
    // first, also when the source holds an unpaired surrogate too.
    const std::u16string wide = u"\"" + std::u16string(4'194'304, u'é') + u"\"";
    // é takes two bytes, so 4,194,304 of them and the two quotes make 8,388,610 bytes, two over
    // the limit, in only 4,194,306 units.
    EXPECT_EQ(refusal(wide), limit);
    EXPECT_EQ(refusal(wide + u"\xD800"), limit);
    // One space beyond the limit. A shorter blank source is answered with a missing JSON value;
    // here the size is reported instead.
    EXPECT_EQ(refusal(std::u16string(8'388'609, u' ')), limit);
}

TEST(DataDecodeTest, IntegralTextTakesOneSign) {
    // An empty optional stands for refusal: two signs, a sign without digits, no text, a trailing
    // space, or 2147483648, which is one above INT32_MAX. INT32_MIN is accepted although its
    // digits alone do not fit a positive Integer, so the sign has to take part in the range check.
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"5", 5},          {"+5", 5},          {"-5", -5},           {"-2147483648", INT32_MIN},
        {"+-5", {}},       {"-+5", {}},        {"--5", {}},          {"+", {}},
        {"-", {}},         {"", {}},           {"5 ", {}},           {"2147483648", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NumberText::parseInteger(text), expected) << text;
    }
    EXPECT_EQ(NumberText::parseLong("-9223372036854775808"), INT64_MIN);
    // These digits are one above the largest Long; the line before shows that the same magnitude
    // is accepted with a minus sign.
    EXPECT_EQ(NumberText::parseLong("+9223372036854775808"), std::nullopt);
}

TEST(DataDecodeTest, ShapeFailuresTakeTheFormatsPrefix) {
    // Only the VESK-SERIALIZATION- part of the code is exchanged for the format's prefix. The
    // ending DUPLICATE-NAME and the message come through unchanged.
    const FormatFailure json = JacksonDataRuntime::json().shapeFailure(
        "VESK-SERIALIZATION-DUPLICATE-NAME", "duplicate serialized field name 'a'", "$");
    EXPECT_EQ(json.code(), "VESK-JSON-DUPLICATE-NAME");
    EXPECT_EQ(json.message(), "duplicate serialized field name 'a'");
    EXPECT_EQ(JacksonDataRuntime::yaml().shapeFailure("VESK-SERIALIZATION-IGNORED-FIELD", "m", "$.x").code(),
              "VESK-YAML-IGNORED-FIELD");
}

}  // namespace
}  // namespace vesk::truffle::testing
