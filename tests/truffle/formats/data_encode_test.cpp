/*
 * Writes hand-built values through hand-built shapes and compares the resulting text, or the
 * failure, exactly. Two tables drive most of the checks: one pairs a shape and value with the
 * expected text, the other with the expected code, message and path. Rows hold functions instead
 * of finished values, and a test calls them with the one Shapes object it owns, because objects
 * and enums point back into that object. The remaining tests cover size and nesting limits and a
 * write-then-read round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "format_fixtures.hpp"

namespace vesk::truffle::testing {
namespace {

using ShapeOf = std::function<const DataShape&(const Shapes&)>;
using ValueOf = std::function<DataValue(const Shapes&)>;
// Makes a captureless function that picks one shape out of the Shapes passed to it. Returning the
// base reference lets scalar, enum and aggregate members share one column type. The shape is kept
// alive by the given Shapes, which must therefore outlive the use of the reference.
#define SHAPE(member) [](const Shapes& s) -> const DataShape& { return *s.member; }

// Adapts a value that needs no shape address to the ValueOf column. The lambda keeps its own copy
// and hands out a copy per call, ignoring the Shapes. Rows with objects or enums can't use it,
// since those values hold a pointer to a shape of the test's own Shapes.
ValueOf just(DataValue value) {
    return [value](const Shapes&) { return value; };
}

// Takes UTF-16 code units as they are, which is what lets a row hold a lone surrogate such as
// 0xD800.
DataValue text(std::u16string value) { return DataValue(std::move(value)); }

// Entries stay a list of pairs in the order given, so b before a is expected back as
// {"b":1,"a":2}, unsorted. Keys are DataValue and not strings so that a refusal row can pass an
// Integer key.
DataValue counts(std::vector<std::pair<DataValue, DataValue>> entries) { return DataValue::Map{std::move(entries)}; }

// One successful case; `expected` is the entire output, with no trailing newline even for YAML.
struct Writing {
    std::string format;
    ShapeOf shape;
    ValueOf value;
    std::string expected;
};

TEST(DataEncodeTest, WritesTheFixedForms) {
    const Shapes shapes;
    // An Item has to carry the address of the shape it is written with, so this returns a function
    // that builds the object once the Shapes is known. The id and note are copied into it because
    // the table outlives this call.
    const auto item = [](std::int32_t id, DataValue note) {
        return [id, note](const Shapes& s) { return object(*s.item, {id, note}); };
    };
    const Writing cases[] = {
        {"JSON", SHAPE(item), item(1, DataValue()), R"({"id":1,"note":null})"},
        {"JSON", SHAPE(item), item(-7, text(u"x")), R"({"id":-7,"note":"x"})"},
        {"JSON", SHAPE(secret), [](const Shapes& s) { return object(*s.secret, {std::int32_t{2}, text(u"c")}); },
         R"({"id":2})"},
        {"JSON", SHAPE(empty), [](const Shapes& s) { return object(*s.empty, {}); }, "{}"},
        {"JSON", SHAPE(integers), just(sequence(SequenceKind::LIST, {})), "[]"},
        {"JSON", SHAPE(counts), just(counts({})), "{}"},
        {"JSON", SHAPE(counts), just(counts({{text(u"b"), std::int32_t{1}}, {text(u"a"), std::int32_t{2}}})),
         R"({"b":1,"a":2})"},
        {"JSON", SHAPE(doubleValue), just(1.0), "1.0"},
        {"JSON", SHAPE(doubleValue), just(0.1), "0.1"},
        {"JSON", SHAPE(doubleValue), just(1e7), "1.0E7"},
        {"JSON", SHAPE(doubleValue), just(1e-4), "1.0E-4"},
        {"JSON", SHAPE(doubleValue), just(-0.0), "-0.0"},
        {"JSON", SHAPE(doubleValue), just(0.001), "0.001"},
        {"JSON", SHAPE(doubleValue), just(1234567.5), "1234567.5"},
        {"JSON", SHAPE(doubleValue), just(4.9e-324), "4.9E-324"},
        {"JSON", SHAPE(floatValue), just(std::numeric_limits<float>::max()), "3.4028235E38"},
        {"JSON", SHAPE(floatValue), just(0.1f), "0.1"},
        {"JSON", SHAPE(floatValue), just(std::numeric_limits<float>::denorm_min()), "1.4E-45"},
        {"JSON", SHAPE(longValue), just(std::int64_t{INT64_MIN}), "-9223372036854775808"},
        // Number arrays: the elements' own texts, comma-separated.
        {"JSON", SHAPE(integers),
         just(sequence(SequenceKind::LIST, {std::int32_t{0}, std::int32_t{-1}, std::int32_t{INT32_MIN},
                                            std::int32_t{INT32_MAX}})),
         "[0,-1,-2147483648,2147483647]"},
        {"JSON", SHAPE(integerArray), just(sequence(SequenceKind::ARRAY, {std::int32_t{7}, std::int32_t{10}})),
         "[7,10]"},
        {"JSON", SHAPE(longs), just(sequence(SequenceKind::LIST, {std::int64_t{INT64_MAX}, std::int64_t{INT64_MIN}})),
         "[9223372036854775807,-9223372036854775808]"},
        {"JSON", SHAPE(doubles), just(sequence(SequenceKind::LIST, {1.0, 1e7, -0.0, 0.1})), "[1.0,1.0E7,-0.0,0.1]"},
        {"JSON", SHAPE(integerLists),
         just(sequence(SequenceKind::LIST, {sequence(SequenceKind::LIST, {std::int32_t{1}, std::int32_t{2}}),
                                            sequence(SequenceKind::LIST, {}),
                                            sequence(SequenceKind::LIST, {std::int32_t{3}})})),
         "[[1,2],[],[3]]"},
        {"YAML", SHAPE(longs), just(sequence(SequenceKind::LIST, {std::int64_t{-5}, std::int64_t{INT64_MAX}})),
         "- -5\n- 9223372036854775807"},
        {"JSON", SHAPE(boolean), just(false), "false"},
        {"JSON", SHAPE(codePoint), just(DataValue::CodePoint{U'é'}), "\"é\""},
        {"JSON", SHAPE(codePoint), just(DataValue::CodePoint{U'😀'}), "\"😀\""},
        {"JSON", SHAPE(status), [](const Shapes& s) { return DataValue(DataValue::Enum{s.status.get(), 1}); },
         "\"Inactive\""},
        {"JSON", SHAPE(string), just(text(u"q\"b\\t\tc\x01/é\x7F\n\r\b\f\x1F")),
         "\"q\\\"b\\\\t\\tc\\u0001/é\x7F\\n\\r\\b\\f\\u001F\""},
        {"YAML", SHAPE(item), item(1, text(u"hi")), "id: 1\nnote: \"hi\""},
        {"YAML", SHAPE(item), item(1, DataValue()), "id: 1\nnote: null"},
        {"YAML", SHAPE(string), just(text(u"")), "\"\""},
        {"YAML", SHAPE(integers), just(sequence(SequenceKind::LIST, {std::int32_t{1}, std::int32_t{2}})), "- 1\n- 2"},
        {"YAML", SHAPE(integers), just(sequence(SequenceKind::LIST, {})), "[]"},
        {"YAML", SHAPE(counts), just(counts({})), "{}"},
        {"YAML", SHAPE(node),
         [](const Shapes& s) {
             // The inner node sits in the outer one's child list. The expected YAML puts its first
             // field on the dash line and indents the next by two columns to line up with it; the
             // list itself starts at the same column as its key.
             return object(*s.node,
                           {text(u"a"), sequence(SequenceKind::LIST,
                                                 {object(*s.node, {text(u"b"), sequence(SequenceKind::LIST, {})})})});
         },
         "name: \"a\"\nchildren:\n- name: \"b\"\n  children: []"},
        {"YAML", SHAPE(record),
         [](const Shapes& s) {
             // Values are matched to fields by position, so this list must follow the ordinals of
             // Shapes::record: s, b, i, l, f, d, c, e, m, n. The C++ types matter too, as with
             // 0.5f for the Float field and std::int64_t for the Long one, because a value of
             // another numeric type is refused.
             return object(*s.record, {text(u"é"), true, std::int32_t{3}, std::int64_t{4}, 0.5f, 1e7,
                                       DataValue::CodePoint{U'x'}, DataValue::Enum{s.status.get(), 0},
                                       counts({{text(u"k"), std::int32_t{1}}}), DataValue()});
         },
         "s: \"é\"\nb: true\ni: 3\nl: 4\nf: 0.5\nd: 1.0E7\nc: \"x\"\ne: \"Active\"\nm:\n  k: 1\nn: null"},
        // Keys that a plain scalar would give as null, a Boolean, a number or
        // the merge key are quoted; keys that merely look alike stay plain.
        {"YAML", SHAPE(counts),
         just(counts({{text(u"null"), std::int32_t{1}}, {text(u"~"), std::int32_t{2}}, {text(u"true"), std::int32_t{3}},
                      {text(u"123"), std::int32_t{4}}, {text(u"1e3"), std::int32_t{5}},
                      {text(u".inf"), std::int32_t{6}}, {text(u"<<"), std::int32_t{7}},
                      {text(u"0x1F"), std::int32_t{8}}, {text(u"-0.5"), std::int32_t{9}}})),
         "\"null\": 1\n\"~\": 2\n\"true\": 3\n\"123\": 4\n\"1e3\": 5\n\".inf\": 6\n\"<<\": 7\n\"0x1F\": 8\n"
         "\"-0.5\": 9"},
        {"YAML", SHAPE(counts),
         just(counts({{text(u"nullable"), std::int32_t{1}}, {text(u"truth"), std::int32_t{2}},
                      {text(u"v1.2"), std::int32_t{3}}, {text(u"0x"), std::int32_t{4}}})),
         "nullable: 1\ntruth: 2\nv1.2: 3\n0x: 4"},
    };
    for (const Writing& writing : cases) {
        // The trace names the row; without it a failed comparison would show one source position
        // whichever row it came from.
        SCOPED_TRACE(writing.format + " " + writing.expected);
        // Shape and value are both made from the same Shapes, so an object's shape pointer equals
        // the address the encoder is given.
        EXPECT_EQ(encodeText(writing.format, writing.shape(shapes), writing.value(shapes)), writing.expected);
    }
}

// One refused case. `path` locates the value inside the document: $ is the root, .name a field or
// map key, and [n] a zero-based index.
struct WriteRefusal {
    std::string format;
    ShapeOf shape;
    ValueOf value;
    std::string code;
    std::string message;
    std::string path;
};

TEST(DataEncodeTest, RefusesValuesThatDoNotFitTheirShape) {
    const Shapes shapes;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Numeric kinds are not converted: an Integer for a Long, or a Long for an Integer, is a TYPE
    // failure. Float differs, since a Double 1.0 there gives the NUMBER code although it is
    // finite. An object is checked by its shape, so a Secret is no Item despite the matching id.
    // List and Array don't stand in for each other even when empty, and a map shape with Integer
    // keys is refused even with no entries. The last string has 1,048,577 units, which is 2^20 +
    // 1.
    const WriteRefusal cases[] = {
        {"JSON", SHAPE(string), just(DataValue()), "VESK-JSON-NULL", "null is not allowed", "$"},
        {"JSON", SHAPE(item), [](const Shapes& s) { return object(*s.item, {DataValue(), DataValue()}); },
         "VESK-JSON-NULL", "null is not allowed", "$.id"},
        {"JSON", SHAPE(string), just(std::int32_t{1}), "VESK-JSON-TYPE", "expected String", "$"},
        {"JSON", SHAPE(boolean), just(std::int32_t{1}), "VESK-JSON-TYPE", "expected Boolean", "$"},
        {"JSON", SHAPE(integer), just(std::int64_t{1}), "VESK-JSON-TYPE", "expected Integer", "$"},
        {"JSON", SHAPE(longValue), just(std::int32_t{1}), "VESK-JSON-TYPE", "expected Long", "$"},
        {"JSON", SHAPE(codePoint), just(text(u"x")), "VESK-JSON-TYPE", "expected CodePoint", "$"},
        {"JSON", SHAPE(doubleValue), just(nan), "VESK-JSON-NUMBER", "number must be a finite Double", "$"},
        {"JSON", SHAPE(doubleValue), just(-infinity), "VESK-JSON-NUMBER", "number must be a finite Double", "$"},
        {"JSON", SHAPE(floatValue), just(1.0), "VESK-JSON-NUMBER", "number must be a finite Float", "$"},
        {"YAML", SHAPE(record),
         [=](const Shapes& s) {
             // The infinite Float stands at position 4, the ordinal of f, which is why the
             // failure's path is $.f. The values before it fit their fields, so nothing earlier
             // can fail first.
             return object(*s.record, {text(u""), true, std::int32_t{3}, std::int64_t{4},
                                       std::numeric_limits<float>::infinity(), 1.0, DataValue::CodePoint{U'x'},
                                       DataValue::Enum{s.status.get(), 0}, counts({}), DataValue()});
         },
         "VESK-YAML-NUMBER", "number must be a finite Float", "$.f"},
        {"JSON", SHAPE(item), [](const Shapes& s) { return object(*s.secret, {std::int32_t{1}, DataValue()}); },
         "VESK-JSON-TYPE", "expected Item", "$"},
        {"JSON", SHAPE(status), just(text(u"Active")), "VESK-JSON-TYPE", "expected Status", "$"},
        {"JSON", SHAPE(counts), just(sequence(SequenceKind::LIST, {})), "VESK-JSON-TYPE", "expected Map", "$"},
        {"JSON", SHAPE(integers), just(sequence(SequenceKind::ARRAY, {})), "VESK-JSON-TYPE", "expected List", "$"},
        {"JSON", SHAPE(integerArray), just(sequence(SequenceKind::LIST, {})), "VESK-JSON-TYPE", "expected Array",
         "$"},
        {"JSON", SHAPE(byNumber), just(counts({})), "VESK-JSON-MAP-KEY", "JSON mapping key must be String", "$"},
        {"YAML", SHAPE(counts), just(counts({{std::int32_t{1}, std::int32_t{1}}})), "VESK-YAML-MAP-KEY",
         "YAML mapping key must be String", "$"},
        {"JSON", SHAPE(counts), just(counts({{text(u"a"), text(u"x")}})), "VESK-JSON-TYPE", "expected Integer",
         "$.a"},
        // An element of a number array that is no such number fails at its index.
        {"JSON", SHAPE(integers),
         just(sequence(SequenceKind::LIST, {std::int32_t{1}, std::int32_t{2}, text(u"3")})), "VESK-JSON-TYPE",
         "expected Integer", "$[2]"},
        {"JSON", SHAPE(integers), just(sequence(SequenceKind::LIST, {std::int32_t{1}, DataValue()})),
         "VESK-JSON-NULL", "null is not allowed", "$[1]"},
        {"JSON", SHAPE(longs), just(sequence(SequenceKind::LIST, {std::int32_t{1}})), "VESK-JSON-TYPE",
         "expected Long", "$[0]"},
        {"JSON", SHAPE(doubles), just(sequence(SequenceKind::LIST, {1.0, nan})), "VESK-JSON-NUMBER",
         "number must be a finite Double", "$[1]"},
        // Unpaired surrogates have no UTF-8 form: refused, never replaced.
        {"JSON", SHAPE(strings), just(sequence(SequenceKind::LIST, {text(u"ok"), text(u"\xD800")})), "VESK-JSON-WRITE",
         "JSON text holds an unpaired surrogate", "$[1]"},
        {"YAML", SHAPE(counts), just(counts({{text(u"\xDC00"), std::int32_t{1}}})), "VESK-YAML-WRITE",
         "YAML text holds an unpaired surrogate", "$.?"},
        {"JSON", SHAPE(codePoint), just(DataValue::CodePoint{0xD800}), "VESK-JSON-WRITE",
         "JSON text holds an unpaired surrogate", "$"},
        {"JSON", SHAPE(string), just(text(std::u16string(1'048'577, u'x'))), "VESK-JSON-LIMIT",
         "JSON string exceeds the length limit", "$"},
    };
    for (const WriteRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.format + " " + refusal.code + " " + refusal.message);
        try {
            // The text itself is of no interest here; reaching the next statement means that no
            // failure was thrown.
            static_cast<void>(encodeText(refusal.format, refusal.shape(shapes), refusal.value(shapes)));
            // ADD_FAILURE records the miss and lets the loop go on, so one accepted row doesn't
            // hide the rows after it.
            ADD_FAILURE() << "encoded";
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.code(), refusal.code);
            EXPECT_EQ(failure.message(), refusal.message);
            EXPECT_EQ(failure.path(), refusal.path);
            // A refusal during writing reports the start location for all these rows, even when
            // the path points deeper, as with $[2]. The path alone tells where the value is.
            EXPECT_EQ(failure.location(), FormatLocation::start());
        }
    }
}

TEST(DataEncodeTest, CollectionAndNestingLimits) {
    const Shapes shapes;
    // One million elements is the largest list accepted; the same vector grows by one below to
    // cross the limit.
    std::vector<DataValue> million(1'000'000, DataValue(std::int32_t{0}));
    // 1,000,000 digits, 999,999 commas and 2 brackets make 2,000,001 bytes. The vector is passed
    // by copy because it is needed again.
    EXPECT_EQ(encodeText("JSON", *shapes.integers, sequence(SequenceKind::LIST, million)).size(), 2'000'001u);
    million.emplace_back(std::int32_t{0});
    try {
        static_cast<void>(encodeText("JSON", *shapes.integers, sequence(SequenceKind::LIST, std::move(million))));
        // FAIL returns from the test at once, so the nesting checks below don't run if this limit
        // is missed.
        FAIL();
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.code(), "VESK-JSON-LIMIT");
        EXPECT_EQ(failure.message(), "JSON collection exceeds the element limit");
    }

    // Builds a shape and a matching value nested `depth` lists deep. The innermost empty list of
    // Integer counts as level 1, so the loop starts at 1 and wraps depth - 1 times: nested(3)
    // gives the value [[[]]]. Shape and value are wrapped in step, as a value with more levels
    // than its shape could be refused for its type instead.
    const auto nested = [&](int depth) {
        ShapePtr shape = shapes.integers;
        DataValue value = sequence(SequenceKind::LIST, {});
        for (int i = 1; i < depth; ++i) {
            shape = list(shape);
            value = sequence(SequenceKind::LIST, {value});
        }
        return std::pair(shape, value);
    };
    for (const char* format : {"JSON", "YAML"}) {
        // 128 levels pass and 129 fail, in both formats. The binding owns the shape for the rest
        // of the iteration, which keeps *fits valid during the call.
        const auto [fits, fitting] = nested(128);
        EXPECT_NO_THROW(static_cast<void>(encodeText(format, *fits, fitting)));
        const auto [deep, deeper] = nested(129);
        try {
            static_cast<void>(encodeText(format, *deep, deeper));
            FAIL();
        } catch (const FormatFailure& failure) {
            // The std::string start is needed because two character pointers can't be joined with
            // +. The code ends in WRITE, not in LIMIT as for the oversized collection.
            EXPECT_EQ(failure.code(), std::string("VESK-") + format + "-WRITE");
            // The path stays at the root instead of spelling out the levels down to the one that
            // was too deep.
            EXPECT_EQ(failure.path(), "$");
        }
    }
}

// Whatever the writer produces reads back as the same value, in both formats.
TEST(DataEncodeTest, EncodedTextsReadBack) {
    const Shapes shapes;
    // Mixes characters that need escaping, YAML indicators and words that a plain scalar would
    // read as other types. The 200 unbroken letters make a line long enough to tempt a folding
    // writer. The space after \x01 ends the hex escape, which would otherwise take in any hex
    // digits that followed.
    const std::u16string awkward = u"line\nbreak \"quoted\" \\ tab\t é 😀 : # - [x] {y} 'z' \x01 " +
                                   std::u16string(200, u'w') + u" true null 1.5";
    // The numbers are range ends: INT32_MIN, INT64_MAX, the largest finite Float and the smallest
    // positive Double, whose texts must parse back to the same value. Among the map keys, "true"
    // and "1.5" would be read as other types if written plain, and "- x: y" as structure.
    const DataValue record = object(
        *shapes.record, {text(awkward), false, std::int32_t{INT32_MIN}, std::int64_t{INT64_MAX}, 3.4028235e38f,
                         4.9e-324, DataValue::CodePoint{U'😀'}, DataValue::Enum{shapes.status.get(), 1},
                         counts({{text(u"true"), std::int32_t{1}}, {text(u""), std::int32_t{2}},
                                 {text(u"- x: y"), std::int32_t{3}}, {text(u"1.5"), std::int32_t{4}}}),
                         sequence(SequenceKind::LIST, {std::int32_t{-1}, std::int32_t{0}})});
    for (const char* format : {"JSON", "YAML"}) {
        SCOPED_TRACE(format);
        const std::string written = encodeText(format, *shapes.record, record);
        // Values are compared, not texts, so the two formats are free to differ in form. On a
        // mismatch the written text is printed.
        EXPECT_EQ(decodeText(format, *shapes.record, written), record) << written;
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
