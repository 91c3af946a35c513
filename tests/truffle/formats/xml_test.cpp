/*
 * Checks the XML reader, writer and plan compiler by running table-driven cases over a shared set
 * of shapes. Text is decoded through a plan compiled for the wanted shape and compared with an
 * expected DataValue, or a value is encoded and compared with the expected text, then read back
 * through the same plan. Refusals are caught as FormatFailure and compared by code, message and
 * path, while shapes that cannot become a plan are caught as ShapeFailure. The cases of each test
 * share one local Plans object, because expected enum and aggregate values are built from the very
 * shapes the plans are compiled from.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/text.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "xml_fixtures.hpp"

namespace vesk::truffle::testing {
namespace {

// The declaration that binds the xsi prefix, pasted into a start tag so that a case can go on to
// use xsi:nil or xsi:type.
constexpr std::string_view xsi = R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";

// The tests' plans: attributes are the fields named "ref" and "level".
struct Plans {
    // Must stay the first member: the initializers below read shapes.integer, shapes.string and
    // shapes.item, and members are initialized in declaration order.
    Shapes shapes;
    // Variant order matters, since expected values name variants by index: Info is 0 and Warning
    // is 1.
    std::shared_ptr<const EnumShape> level = EnumShape::make("Level", {"Info", "Warning"});
    // Route { @ref: Integer, @level: Level?, target: String, note: String? }
    std::shared_ptr<const AggregateShape> route = AggregateShape::make(
        "Route", {field(0, "ref", shapes.integer), field(1, "level", nullable(level)), field(2, "target", shapes.string),
                  field(3, "note", nullable(shapes.string))});
    // An aggregate as a map key, used to show that the plan also covers shapes reached only
    // through a key.
    ShapePtr byRoute = map(route, shapes.integer);
    // The root may be null here, which a plain item root refuses; the nil cases need both.
    ShapePtr nullableItem = nullable(shapes.item);

    // Compiles a fresh plan on each call. The attribute names apply to whatever shape is passed,
    // so a shape without a ref or level field gets elements only.
    std::shared_ptr<const XmlPlan> of(ShapePtr shape) const { return xmlPlan(std::move(shape), {"ref", "level"}); }
};

using PlanOf = std::function<ShapePtr(const Plans&)>;
// The argument may be a path such as shapes.integer. The stated return type converts pointers to a
// particular kind of shape, such as route, to ShapePtr, so all rows of a table can store the same
// PlanOf type.
#define PLAN(member) [](const Plans& p) -> ShapePtr { return p.member; }

// Takes a selector rather than a shape, so that a case table needs no Plans object until it is
// run. The input is UTF-8 and is widened first, because the reader works on UTF-16.
DataValue decode(const Plans& plans, const PlanOf& shape, std::string_view utf8) {
    return decodeXmlText(*plans.of(shape(plans)), base::utf8ToUtf16(utf8));
}

// One document that must not decode under the given shape, with the failure it must raise.
struct Refusal {
    PlanOf shape;
    std::string source;
    std::string code;
    std::string message;  // empty: the reader's own message, not checked
    // Where the failure is reported: "$" is the root, "$.id" a field's element, "$.@ref" an
    // attribute, "$[0]" a sequence item and "$[0].value" the value of the first map entry.
    std::string path;
};

// Failures are recorded without leaving the function, so the remaining rows still run. Only
// FormatFailure is caught: an exception of another type escapes to the test framework and ends the
// whole test.
void expectRefused(const Plans& plans, const Refusal& refusal) {
    try {
        static_cast<void>(decode(plans, refusal.shape, refusal.source));
        // Reached only if decoding returned. The source is printed here and in each check below,
        // since it is what tells one row of the table from another.
        ADD_FAILURE() << "decoded " << refusal.source;
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.code(), refusal.code) << refusal.source;
        if (!refusal.message.empty()) {
            EXPECT_EQ(base::messageOf(failure), refusal.message) << refusal.source;
        }
        EXPECT_EQ(failure.path(), refusal.path) << refusal.source;
    }
}

// Items inside items, `depth` levels.
std::string nested(std::size_t depth) {
    // All opening tags come first and then all closing ones, so a depth of 2 gives
    // <item><item></item></item> and a depth of 0 gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<item>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</item>";
    }
    return text;
}

TEST(XmlDecodeTest, RefusesWithCodeMessageAndPath) {
    const Plans plans;
    // Left without its closing bracket, so that each case can add its own attributes and end the
    // tag itself.
    const std::string xsiItem = "<Item " + std::string(xsi);
    // Boundary values are chosen to sit just outside a range: 2147483648 is one more than the
    // largest Integer, 1e39 is past the largest Float (about 3.4e38) and 1e400 past the largest
    // Double (about 1.8e308). The code point case fails on its trailing space, which counts as a
    // second code point instead of being trimmed. An attribute's path uses its local name, so
    // a:ref is reported as "$.@ref" although it is not the field ref.
    const Refusal cases[] = {
        // The prolog, the root and what follows it.
        {PLAN(shapes.integer), "", "VESK-XML-SYNTAX", "", "$"},
        {PLAN(shapes.integer), "<!-- only -->", "VESK-XML-SYNTAX", "", "$"},
        {PLAN(shapes.integer), "<!DOCTYPE value><value>1</value>", "VESK-XML-SYNTAX", "XML DTD is not supported", "$"},
        {PLAN(shapes.string), R"(<!DOCTYPE value [<!ENTITY x SYSTEM "file:///etc/passwd">]><value>&x;</value>)",
         "VESK-XML-SYNTAX", "XML DTD is not supported", "$"},
        {PLAN(shapes.string), "<value>&x;</value>", "VESK-XML-SYNTAX", "", "$"},
        {PLAN(shapes.integer), "x<value>1</value>", "VESK-XML-SYNTAX", "", "$"},
        {PLAN(shapes.integer), "<value>1</value><value>2</value>", "VESK-XML-SYNTAX", "", "$"},
        {PLAN(shapes.integer), "<value>1</value>x", "VESK-XML-SYNTAX", "", "$"},
        {PLAN(shapes.integer), "<number>1</number>", "VESK-XML-ROOT", "expected XML element 'value'", "$"},
        {PLAN(shapes.integer), R"(<value xmlns="urn:a">1</value>)", "VESK-XML-ROOT", "expected XML element 'value'",
         "$"},
        {PLAN(shapes.item), R"(<Item><id xmlns="urn:a">1</id></Item>)", "VESK-XML-TYPE", "expected XML element 'id'",
         "$.id"},
        // Scalars.
        {PLAN(shapes.integer), "<value></value>", "VESK-XML-NUMBER", "Integer is out of range", "$"},
        {PLAN(shapes.integer), "<value>2147483648</value>", "VESK-XML-NUMBER", "Integer is out of range", "$"},
        {PLAN(shapes.longValue), "<value>1.0</value>", "VESK-XML-NUMBER", "Long is out of range", "$"},
        {PLAN(shapes.boolean), "<value>TRUE</value>", "VESK-XML-TYPE", "expected Boolean", "$"},
        {PLAN(shapes.doubleValue), "<value>NaN</value>", "VESK-XML-NUMBER", "Double is invalid or out of range", "$"},
        {PLAN(shapes.doubleValue), "<value>Infinity</value>", "VESK-XML-NUMBER", "Double is invalid or out of range",
         "$"},
        {PLAN(shapes.doubleValue), "<value>1e400</value>", "VESK-XML-NUMBER", "Double is invalid or out of range", "$"},
        {PLAN(shapes.floatValue), "<value>1e39</value>", "VESK-XML-NUMBER", "Float is invalid or out of range", "$"},
        {PLAN(shapes.codePoint), "<value>\xF0\x9F\x98\x80 </value>", "VESK-XML-CODE-POINT",
         "expected one Unicode code point", "$"},
        {PLAN(shapes.status), "<Status>active</Status>", "VESK-XML-ENUM", "unknown enum variant 'active'", "$"},
        {PLAN(shapes.integer), "<value>1<b/></value>", "VESK-XML-TYPE", "expected XML text content", "$"},
        // Nil.
        {PLAN(shapes.item), xsiItem + R"( xsi:nil="true"/>)", "VESK-XML-NULL", "null is not allowed", "$"},
        {PLAN(nullableItem), xsiItem + R"( xsi:nil="true"><id>1</id></Item>)", "VESK-XML-NULL",
         "nil XML element must be empty", "$"},
        // Aggregates.
        {PLAN(shapes.item), "<Item><id>1</id><b/></Item>", "VESK-XML-UNKNOWN-FIELD", "unknown XML field 'b'", "$.b"},
        {PLAN(shapes.item), "<Item><id>1</id><id>2</id></Item>", "VESK-XML-DUPLICATE-FIELD",
         "duplicate XML field 'id'", "$.id"},
        {PLAN(shapes.item), "<Item><note>x</note></Item>", "VESK-XML-MISSING-FIELD", "required XML field is missing",
         "$.id"},
        {PLAN(shapes.item), R"(<Item id="1"/>)", "VESK-XML-UNKNOWN-FIELD", "unknown XML attribute", "$.@id"},
        {PLAN(shapes.item), xsiItem + R"( xsi:type="x"><id>1</id></Item>)", "VESK-XML-UNKNOWN-FIELD",
         "unknown XML attribute", "$.@type"},
        {PLAN(route), "<Route><ref>1</ref><target>t</target></Route>", "VESK-XML-UNKNOWN-FIELD",
         "unknown XML field 'ref'", "$.ref"},
        {PLAN(route), R"(<Route ref="x"><target>t</target></Route>)", "VESK-XML-NUMBER", "Integer is out of range",
         "$.@ref"},
        {PLAN(route), R"(<Route ref="1" level="Debug"><target>t</target></Route>)", "VESK-XML-ENUM",
         "unknown enum variant 'Debug'", "$.@level"},
        // Two attributes of one local name: only the one in no namespace is the field.
        {PLAN(route), R"(<Route xmlns:a="urn:a" ref="1" a:ref="2"><target>t</target></Route>)",
         "VESK-XML-UNKNOWN-FIELD", "unknown XML attribute", "$.@ref"},
        {PLAN(route), R"(<Route xmlns:a="urn:a" a:ref="2"><target>t</target></Route>)", "VESK-XML-UNKNOWN-FIELD",
         "unknown XML attribute", "$.@ref"},
        // Mixed content.
        {PLAN(shapes.item), "<Item><id>1</id>x</Item>", "VESK-XML-SYNTAX", "mixed XML content is not supported", "$"},
        {PLAN(shapes.item), "<Item><![CDATA[ ]]><id>1</id></Item>", "VESK-XML-SYNTAX",
         "mixed XML content is not supported", "$"},
        // Sequences and maps.
        {PLAN(shapes.strings), "<sequence><entry/></sequence>", "VESK-XML-UNKNOWN-FIELD", "expected XML item element",
         "$"},
        {PLAN(shapes.strings), "<sequence>x</sequence>", "VESK-XML-UNKNOWN-FIELD", "expected XML item element", "$"},
        {PLAN(shapes.strings), "<sequence><item><b/></item></sequence>", "VESK-XML-TYPE", "expected XML text content",
         "$[0]"},
        {PLAN(shapes.counts), "<map><item/></map>", "VESK-XML-UNKNOWN-FIELD", "expected XML entry element", "$"},
        {PLAN(shapes.counts), "<map><entry><key>a</key></entry></map>", "VESK-XML-MISSING-FIELD",
         "XML map entry is incomplete", "$"},
        {PLAN(shapes.counts), "<map><entry><key>a</key><key>b</key></entry></map>", "VESK-XML-DUPLICATE-FIELD",
         "invalid XML map entry field", "$"},
        {PLAN(shapes.counts), "<map><entry>x<key>a</key></entry></map>", "VESK-XML-SYNTAX", "invalid XML map entry",
         "$"},
        {PLAN(shapes.counts),
         "<map><entry><key>a</key><value>1</value></entry><entry><key>a</key><value>2</value></entry></map>",
         "VESK-XML-DUPLICATE-KEY", "duplicate XML map key", "$"},
        {PLAN(shapes.counts), "<map><entry><key>a</key><value>x</value></entry></map>", "VESK-XML-NUMBER",
         "Integer is out of range", "$[0].value"},
        // Limits.
        {PLAN(shapes.string), "<value>" + std::string(1'048'577, 'x') + "</value>", "VESK-XML-LIMIT",
         "XML text exceeds the length limit", "$"},
    };
    for (const Refusal& refusal : cases) {
        expectRefused(plans, refusal);
    }
}

// What XML 1.0 cannot carry is refused in the source as on writing.
TEST(XmlDecodeTest, RefusesCharactersXmlCannotCarry) {
    const Plans plans;
    const auto strings = plans.of(plans.shapes.string);
    // Written directly as UTF-16, because well-formed UTF-8 has no way to hold the unpaired
    // surrogate D800. The last two sources spell their characters as references, which must be
    // refused just like the literal ones.
    for (const std::u16string& source : {std::u16string(u"<value>a\xD800</value>"), std::u16string(u"<value>\x01</value>"),
                                        std::u16string(u"<value>\uFFFE</value>"), std::u16string(u"<value>&#1;</value>"),
                                        std::u16string(u"<value>&#xD800;</value>")}) {
        try {
            static_cast<void>(decodeXmlText(*strings, source));
            ADD_FAILURE() << base::utf16ToUtf8Lossy(source);
        } catch (const FormatFailure& failure) {
            // The lossy conversion is needed for the message, as a source may hold an unpaired
            // surrogate.
            EXPECT_EQ(failure.code(), "VESK-XML-SYNTAX") << base::utf16ToUtf8Lossy(source);
        }
    }
}

TEST(XmlDecodeTest, ReadsTheDocumentForms) {
    const Plans plans;
    const Shapes& s = plans.shapes;
    const std::string xsiItem = "<Item " + std::string(xsi);
    struct Case {
        PlanOf shape;
        std::string source;
        DataValue expected;
    };
    // Whitespace around numbers and enum names is dropped, but in strings it is kept. Comments and
    // processing instructions inside text vanish and the pieces join, so " a " and "b " give " a b
    // ". A Double too small to represent, 1e-400, becomes 0.0, whereas one too large is refused.
    // The hexadecimal form 0x1.8p1 is 1.5 times 2, so 3.0. Fields may come in any order, and an
    // absent nullable field reads as null; expected objects list their values in shape order.
    const Case cases[] = {
        {PLAN(shapes.integer), "<value> +12\n</value>", std::int32_t{12}},
        {PLAN(shapes.string), "<value> a <!-- c --><?p?>b </value>", std::u16string(u" a b ")},
        {PLAN(shapes.string), "<value>a<![CDATA[<&>]]>&amp;&#x1F600;</value>", std::u16string(u"a<&>&\U0001F600")},
        {PLAN(shapes.string), "<value/>", std::u16string()},
        {PLAN(shapes.doubleValue), "<value>1e-400</value>", 0.0},
        {PLAN(shapes.doubleValue), "<value>0x1.8p1</value>", 3.0},
        {PLAN(shapes.floatValue), "<value>2.5f</value>", 2.5F},
        {PLAN(shapes.codePoint), "<value>\xF0\x9F\x98\x80</value>", DataValue::CodePoint{0x1F600}},
        {PLAN(shapes.status), "<Status> Inactive </Status>", DataValue::Enum{s.status.get(), 1}},
        {PLAN(nullableItem), xsiItem + R"( xsi:nil="1"><!-- empty --></Item>)", DataValue()},
        {PLAN(shapes.item), xsiItem + R"( xsi:nil="false"><id>3</id></Item>)",
         object(*s.item, {std::int32_t{3}, DataValue()})},
        {PLAN(shapes.item), "<?xml version=\"1.0\"?>\n<!-- c --><Item>\n <note>n</note><id>3</id>\n</Item>\n<!-- e -->",
         object(*s.item, {std::int32_t{3}, std::u16string(u"n")})},
        {PLAN(shapes.integers), R"(<sequence a="ignored"><item>1</item> <item>2</item></sequence>)",
         sequence(SequenceKind::LIST, {std::int32_t{1}, std::int32_t{2}})},
        {PLAN(route), R"(<Route level="Warning" ref=" 4 "><target> t </target></Route>)",
         object(*plans.route,
                {std::int32_t{4}, DataValue::Enum{plans.level.get(), 1}, std::u16string(u" t "), DataValue()})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(plans, c.shape, c.source), c.expected) << c.source;
    }
    // Value before key; keys of another shape than text.
    DataValue map = decode(plans, PLAN(shapes.byNumber),
                           "<map><entry><value>one</value><key> 1 </key></entry><entry><key>2</key><value/></entry></map>");
    // The key text " 1 " is read as an Integer, so its spaces are dropped, and the empty value
    // element gives an empty string, not a null.
    EXPECT_EQ(map, DataValue(DataValue::Map{{{std::int32_t{1}, std::u16string(u"one")},
                                             {std::int32_t{2}, std::u16string()}}}));
}

TEST(XmlDecodeTest, LimitsOfSizeDepthAndCount) {
    const Plans plans;
    // Nesting: a list of nullable lists, each level one deeper.
    const auto deferred = DeferredShape::make();
    // The shape contains itself: deferred stands for the list that is still being built, and
    // nullable wraps it as the item type.
    const ShapePtr levels = list(nullable(deferred));
    // Has to come before the plan is compiled, since until then the deferred shape does not refer
    // to anything.
    deferred->resolve(levels);
    const auto plan = xmlPlan(levels);
    // Supplies the root element, so the argument counts only the item levels below it.
    const auto read = [&](const std::string& inner) {
        return decodeXmlText(*plan, base::utf8ToUtf16("<sequence>" + inner + "</sequence>"));
    };
    // 128 items below the root are accepted. The innermost one has no content and reads as an
    // empty list.
    EXPECT_NO_THROW(static_cast<void>(read(nested(128))));
    try {
        static_cast<void>(read(nested(129)));
        ADD_FAILURE() << "depth 129 read";
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.code(), "VESK-XML-LIMIT");
        EXPECT_EQ(base::messageOf(failure), "XML nesting is too deep");
        // A nesting failure is reported at the start of the document, not at the element that went
        // too deep.
        EXPECT_EQ(failure.location(), FormatLocation::start());
    }

    // Bytes: the limit counts UTF-8, before any parsing.
    const auto integer = plans.of(plans.shapes.integer);
    const std::string root = "<value>1</value>";
    // The root element is 16 bytes, so 8,388,592 spaces bring the input to exactly 8,388,608 bytes
    // (8 times 1024 times 1024). Whitespace after the root is allowed, so the padding does not
    // affect the result.
    std::u16string exact = base::utf8ToUtf16(root + std::string(8'388'608 - root.size(), ' '));
    EXPECT_EQ(decodeXmlText(*integer, exact), DataValue(std::int32_t{1}));
    // The accented letter takes one UTF-16 unit but two UTF-8 bytes, giving 8,388,609 bytes. After
    // the root it would also be a syntax error, so getting the limit message shows that the size
    // is checked first.
    exact.replace(exact.size() - 1, 1, u"\u00e9");  // as many characters, one byte more
    try {
        static_cast<void>(decodeXmlText(*integer, exact));
        ADD_FAILURE() << "over the byte limit";
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(base::messageOf(failure), "XML input exceeds the byte limit");
    }

    // Attributes per start tag, counted before the reader parses the tag: "="
    // in quoted values, comments, CDATA sections and processing instructions
    // does not count.
    const auto item = plans.of(plans.shapes.item);
    // Builds an Item start tag with attributes such as a0="=>'". Each value holds an equals sign,
    // a closing bracket and the other kind of quote, so a count that ignored quoting would find
    // too many attributes or end the tag too early.
    const auto tagWith = [](std::size_t attributes, const std::string& before) {
        std::string tag = before + "<Item";
        for (std::size_t i = 0; i < attributes; ++i) {
            tag += " a" + std::to_string(i) + "=\"=>'\"";
        }
        return base::utf8ToUtf16(tag + "><id>1</id></Item>");
    };
    const std::string noise = "<!-- a=b c=d --><?pi e=f?>\n";
    try {
        // A tag exactly at the limit passes the count and is then refused for another reason, as
        // Item has no attribute fields. The message checked below tells the two refusals apart.
        static_cast<void>(decodeXmlText(*item, tagWith(xmlAttributeLimit, noise)));
        ADD_FAILURE() << "attributes at the limit read";
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(base::messageOf(failure), "unknown XML attribute");
    }
    try {
        static_cast<void>(decodeXmlText(*item, tagWith(xmlAttributeLimit + 1, noise)));
        ADD_FAILURE() << "attributes over the limit read";
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.code(), "VESK-XML-LIMIT");
        EXPECT_EQ(base::messageOf(failure), "XML element has too many attributes");
        EXPECT_EQ(failure.path(), "$");
        EXPECT_EQ(failure.location(), (FormatLocation{static_cast<std::int32_t>(noise.size()), 2, 1}));
    }

    // Elements per call: the root counts as one.
    const auto strings = plans.of(plans.shapes.strings);
    std::string items;
    // With the root this makes exactly 1,000,000 elements, the most that one call accepts.
    for (int i = 0; i < 999'999; ++i) {
        items += "<item/>";
    }
    EXPECT_EQ(std::get<DataValue::Sequence>(
                  decodeXmlText(*strings, base::utf8ToUtf16("<sequence>" + items + "</sequence>")).content())
                  .elements.size(),
              999'999U);
    try {
        static_cast<void>(decodeXmlText(*strings, base::utf8ToUtf16("<sequence>" + items + "<item/></sequence>")));
        ADD_FAILURE() << "1,000,000 items read";
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(base::messageOf(failure), "XML contains too many elements");
        // Indexes start at 0, so the item that goes over the limit, the millionth, has index
        // 999999.
        EXPECT_EQ(failure.path(), "$[999999]");
    }
}

TEST(XmlEncodeTest, WritesTheDocumentForms) {
    const Plans plans;
    const Shapes& s = plans.shapes;
    struct Case {
        ShapePtr shape;
        DataValue value;
        std::u16string expected;
    };
    // A carriage return is written as a reference because an XML reader turns a literal one into a
    // line feed, while the line feed itself can stay as it is. A null root needs xsi:nil, but a
    // null field is simply left out, as in the Item case. Attributes and elements each follow the
    // order of the shape's fields.
    const Case cases[] = {
        {s.integer, std::int32_t{-5}, u"<value>-5</value>"},
        {s.doubleValue, 1e7, u"<value>1.0E7</value>"},
        {s.string, std::u16string(u"a<&>\"\r\n]]>"), u"<value>a&lt;&amp;&gt;&quot;&#13;\n]]&gt;</value>"},
        {s.codePoint, DataValue::CodePoint{0x1F600}, u"<value>\U0001F600</value>"},
        {plans.nullableItem, DataValue(),
         u"<Item xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>"},
        {s.item, object(*s.item, {std::int32_t{1}, DataValue()}), u"<Item><id>1</id></Item>"},
        {plans.route,
         object(*plans.route, {std::int32_t{2}, DataValue::Enum{plans.level.get(), 0}, std::u16string(u"t\tu"),
                               std::u16string(u"n")}),
         u"<Route ref=\"2\" level=\"Info\"><target>t\tu</target><note>n</note></Route>"},
        {s.byNumber, DataValue::Map{{{std::int32_t{1}, std::u16string(u"one")}}},
         u"<map><entry><key>1</key><value>one</value></entry></map>"},
        {s.strings, sequence(SequenceKind::LIST, {}), u"<sequence/>"},
    };
    for (const Case& c : cases) {
        const auto plan = plans.of(c.shape);
        const std::u16string written = encodeXmlText(*plan, c.value);
        // Both sides are converted to UTF-8 so that a mismatch prints as readable text.
        EXPECT_EQ(base::utf16ToUtf8Lossy(written), base::utf16ToUtf8Lossy(c.expected));
        // Reading back with the same plan guards against output that matches the expected text but
        // loses part of the value.
        EXPECT_EQ(decodeXmlText(*plan, written), c.value) << base::utf16ToUtf8Lossy(written);
    }
}

TEST(XmlEncodeTest, AttributeTextReadsBackTheSame) {
    const auto tagged = AggregateShape::make("Tagged", {field(0, "label", ScalarShape::make(ScalarKind::STRING))});
    const auto plan = xmlPlan(tagged, {"label"});
    // Tab, line feed and carriage return are the hard ones: an XML reader turns them into spaces
    // when they stand literally in an attribute value, so they survive only if written as
    // references. The outer spaces must survive too, along with both kinds of quote.
    const DataValue value = object(*tagged, {std::u16string(u" a\tb\nc\r\"'<&> ")});
    EXPECT_EQ(decodeXmlText(*plan, encodeXmlText(*plan, value)), value);
}

TEST(XmlEncodeTest, RefusesWithCodeMessageAndPath) {
    const Plans plans;
    const Shapes& s = plans.shapes;
    struct Case {
        ShapePtr shape;
        DataValue value;
        std::string code;
        std::string message;
        std::string path;
    };
    // The writer applies its own checks, matching the reader's: the same forbidden characters, the
    // same text length and the same rule for null. The object built on the secret shape is refused
    // where an Item is expected because an object carries its shape, whatever its field values
    // are. Paths lead to the failing part, so the second list item gives "$[1]".
    const Case cases[] = {
        {s.string, std::u16string(u"bell \u0007"), "VESK-XML-WRITE", "XML text holds a character XML 1.0 cannot carry",
         "$"},
        {s.strings, sequence(SequenceKind::LIST, {std::u16string(u"ok"), std::u16string(u"\uFFFE")}), "VESK-XML-WRITE",
         "XML text holds a character XML 1.0 cannot carry", "$[1]"},
        {plans.route,
         object(*plans.route, {std::int32_t{2}, DataValue(), std::u16string(u"t"), std::u16string(u"a\xD800")}),
         "VESK-XML-WRITE", "XML text holds a character XML 1.0 cannot carry", "$.note"},
        {s.codePoint, DataValue::CodePoint{0x1}, "VESK-XML-WRITE", "XML text holds a character XML 1.0 cannot carry",
         "$"},
        {s.doubleValue, std::numeric_limits<double>::infinity(), "VESK-XML-NUMBER", "Double must be finite", "$"},
        {s.integer, DataValue(), "VESK-XML-NULL", "null is not allowed", "$"},
        {s.integer, std::u16string(u"1"), "VESK-XML-TYPE", "expected Integer", "$"},
        {s.item, object(*s.secret, {std::int32_t{1}, DataValue()}), "VESK-XML-TYPE", "expected Item", "$"},
        {s.item, object(*s.item, {DataValue(), DataValue()}), "VESK-XML-NULL", "null is not allowed", "$.id"},
        {s.string, std::u16string(1'048'577, u'x'), "VESK-XML-LIMIT", "XML text exceeds the length limit", "$"},
    };
    for (const Case& c : cases) {
        try {
            // The plan is a temporary that lives until the end of this statement, which is long
            // enough for the call.
            static_cast<void>(encodeXmlText(*plans.of(c.shape), c.value));
            ADD_FAILURE() << "wrote " << c.path;
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.message;
            EXPECT_EQ(base::messageOf(failure), c.message);
            EXPECT_EQ(failure.path(), c.path) << c.message;
        }
    }
}

TEST(XmlPlanTest, RootNamesAndAttributes) {
    const Plans plans;
    const Shapes& s = plans.shapes;
    // Sequences, maps and scalars have fixed root names, whereas enums and aggregates use their
    // own name. A nullable shape takes the name of the shape it wraps.
    EXPECT_EQ(plans.of(list(s.item))->rootName(), "sequence");
    EXPECT_EQ(plans.of(s.counts)->rootName(), "map");
    EXPECT_EQ(plans.of(s.integer)->rootName(), "value");
    EXPECT_EQ(plans.of(s.status)->rootName(), "Status");
    EXPECT_EQ(plans.of(plans.nullableItem)->rootName(), "Item");

    const auto plan = plans.of(plans.route);
    // A reference into the plan, so plan has to stay alive while route is in use.
    const XmlPlan::AggregatePlan& route = plan->aggregate(*plans.route);
    // Asserted rather than expected, because the lines below index into the list and must not run
    // if it is shorter.
    ASSERT_EQ(route.attributes.size(), 2U);
    EXPECT_EQ(route.attributes[0].field->name, "ref");
    EXPECT_EQ(route.attributes[1].field->name, "level");
    ASSERT_EQ(route.elements.size(), 2U);
    EXPECT_EQ(route.elements[0]->name, "target");
    // Looking up an aggregate that the plan's root does not reach is an error; Item does not occur
    // in Route.
    EXPECT_THROW(static_cast<void>(plan->aggregate(*s.item)), base::StateError);

    // A recursive type has one plan; an aggregate key has one like a value.
    EXPECT_NO_THROW(static_cast<void>(plans.of(s.node)->aggregate(*s.node)));
    EXPECT_NO_THROW(static_cast<void>(plans.of(plans.byRoute)->aggregate(*plans.route)));
    // An ignored field is in neither list, attribute or not.
    const auto secret = xmlPlan(s.secret, {"cache"});
    // Naming cache as an attribute must not bring it back: the two lists together hold just the
    // one remaining field.
    EXPECT_EQ(secret->aggregate(*s.secret).attributes.size() + secret->aggregate(*s.secret).elements.size(), 1U);
}

TEST(XmlPlanTest, RefusesNamesAndAttributeShapes) {
    const Shapes s;
    struct Case {
        std::string name;
        bool valid;
    };
    // The two names in escaped bytes are Cyrillic and Chinese letters, which are accepted. A colon
    // is refused because XML uses it to separate a namespace prefix. The last name is an "a"
    // followed by the combining accent U+0301, which is refused here even though XML 1.0 itself
    // allows that character after the first.
    const Case names[] = {{"_a", true},  {"a-b.c", true}, {"\xD0\xB8\xD0\xBC\xD1\x8F", true},
                          {"\xE5\x90\x8D", true}, {"xmlThing", true}, {"1a", false}, {"a b", false},
                          {"my:point", false}, {"", false}, {"a\xCC\x81", false}};
    for (const Case& c : names) {
        const auto shape = AggregateShape::make("Holder", {field(0, c.name.empty() ? "x" : c.name, s.integer)});
        const auto root = AggregateShape::make(c.name.empty() ? "" : "Root", {});
        // The empty name is tried as a root name, not as a field name, so it takes a separate
        // route and expects the path "$".
        if (c.name.empty()) {
            try {
                static_cast<void>(xmlPlan(root));
                ADD_FAILURE() << "empty root name";
            } catch (const ShapeFailure& failure) {
                EXPECT_EQ(failure.path(), "$");
            }
            continue;
        }
        if (c.valid) {
            EXPECT_NO_THROW(static_cast<void>(xmlPlan(shape))) << c.name;
            continue;
        }
        try {
            static_cast<void>(xmlPlan(shape));
            ADD_FAILURE() << c.name;
        } catch (const ShapeFailure& failure) {
            // Plan compilation reports a code that is not specific to XML; the checks further down
            // pass it through XmlCodes::shapeFailure to get the XML one.
            EXPECT_EQ(failure.code(), "VESK-SERIALIZATION-NAME");
            EXPECT_EQ(base::messageOf(failure), "invalid XML field name '" + c.name + "'");
            EXPECT_EQ(failure.path(), "$." + c.name);
        }
    }
    const auto prefixed = AggregateShape::make("my:point", {});
    try {
        static_cast<void>(xmlPlan(prefixed));
        ADD_FAILURE() << "prefixed root";
    } catch (const ShapeFailure& failure) {
        EXPECT_EQ(base::messageOf(failure), "invalid XML root name 'my:point'");
        // Only the code mapping is tested here, so the message and path arguments are left empty.
        EXPECT_EQ(XmlCodes::shapeFailure(failure.code(), "", "").code(), "VESK-XML-NAME");
    }
    // As an attribute a reserved name would read back as a namespace
    // declaration or another reserved attribute, never as the field.
    for (const std::string name : {"xmlns", "XMLNS", "xml", "xmlLang"}) {
        const auto holder = AggregateShape::make("Holder", {field(0, name, s.integer)});
        // The same name is accepted for an element, so the refusal below comes from its use as an
        // attribute.
        EXPECT_NO_THROW(static_cast<void>(xmlPlan(holder))) << name;
        try {
            static_cast<void>(xmlPlan(holder, {name}));
            ADD_FAILURE() << name;
        } catch (const ShapeFailure& failure) {
            EXPECT_EQ(XmlCodes::shapeFailure(failure.code(), "", "").code(), "VESK-XML-NAME");
            EXPECT_EQ(base::messageOf(failure), "invalid XML attribute name '" + name + "'");
            EXPECT_EQ(failure.path(), "$." + name);
        }
    }
    // Only the start of the name matters: this one contains xmlns but begins with another letter.
    EXPECT_NO_THROW(static_cast<void>(xmlPlan(AggregateShape::make("Holder", {field(0, "axmlns", s.integer)}),
                                              {"axmlns"})));
    // An attribute holds a single piece of text, so a list field cannot become one. This has its
    // own code, separate from the one for bad names.
    const auto tagged = AggregateShape::make("Tagged", {field(0, "tags", s.strings)});
    try {
        static_cast<void>(xmlPlan(tagged, {"tags"}));
        ADD_FAILURE() << "list attribute";
    } catch (const ShapeFailure& failure) {
        EXPECT_EQ(failure.code(), "VESK-SERIALIZATION-ATTRIBUTE");
        EXPECT_EQ(base::messageOf(failure), "XML attribute requires a scalar or enum field");
        EXPECT_EQ(failure.path(), "$.tags");
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
