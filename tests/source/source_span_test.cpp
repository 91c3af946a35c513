/*
 * Checks that source offsets count UTF-16 units although the text is given as UTF-8, and that
 * spans and files validate, compare, hash and print by their components. The helper file uses a
 * fixed path and a default URI, so two calls with the same text give separate but equal sources.
 */
#include "source/source_span.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/text.hpp"
#include "support/failures.hpp"

namespace vesk::source {
namespace {

using vesk::testing::messageOf;

std::shared_ptr<const SourceFile> file(std::string text, std::string uri = "file:///modules/ui/layout.vesk") {
    return std::make_shared<const SourceFile>(DocumentId(std::move(uri)), "/modules/ui/layout.vesk", std::move(text));
}

TEST(SourceSpan, OffsetsCountUtf16UnitsNotBytes) {
    // "两个" is two UTF-16 units but six UTF-8 bytes.
    const auto source = file("两个\nlet x = 1\n");
    // The first line has two units and its newline one, and the second has nine and its newline
    // one: 13 in all. "let" therefore starts at unit 3, which is byte 6 + 1 = 7.
    EXPECT_EQ(source->utf16Length(), 13u);
    const SourceSpan let(source, 3, 6, 0);
    EXPECT_EQ(let.text(), "let");
    EXPECT_EQ(source->byteOffset(3), 7u);
    const SourceSpan whole(source, 0, 13, 0);
    EXPECT_EQ(whole.text(), source->text());
    EXPECT_EQ(SourceSpan(source, 0, 2, 0).text(), "两个");
}

TEST(SourceSpan, SupplementaryCharactersTakeTwoUnits) {
    // The units are a at 0, the emoji at 1 and 2, and b at 3. Offset 2 falls between the two
    // halves of the emoji and cannot start a text.
    const auto source = file("a😀b");
    EXPECT_EQ(source->utf16Length(), 4u);
    EXPECT_EQ(SourceSpan(source, 3, 4, 0).text(), "b");
    EXPECT_EQ(SourceSpan(source, 1, 3, 0).text(), "😀");
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { (void)SourceSpan(source, 2, 4, 0).text(); }),
              "source offset splits a surrogate pair");
}

TEST(SourceSpan, StartPositionsCountLinesAndUtf16Columns) {
    // "两" is one unit, "😀" two.
    const auto source = file("两x\n\n  😀y = 1\n");
    struct Case {
        std::int32_t offset;
        std::int32_t line;
        std::int32_t column;
    };
    // Lines and columns count from 1. The third line starts at offset 4 with two spaces, and the
    // emoji fills 6 and 7, so y at offset 8 has column 8 - 4 + 1 = 5. Offset 3 is the empty second
    // line.
    for (const Case c : {Case{0, 1, 1}, Case{1, 1, 2}, Case{3, 2, 1}, Case{4, 3, 1}, Case{8, 3, 5}}) {
        const SourceSpan::Position position = SourceSpan(source, c.offset, c.offset, 0).startPosition();
        EXPECT_EQ(position.line, c.line) << c.offset;
        EXPECT_EQ(position.column, c.column) << c.offset;
    }
}

TEST(SourceSpan, ConstructionChecksInOrder) {
    const auto source = file("两个");
    // The first two calls break several rules at once, which fixes the order of the checks: a null
    // source is reported before the offsets, and a negative start before an end that precedes it.
    EXPECT_EQ(messageOf<base::MissingValueError>([] { SourceSpan(nullptr, -1, -2, 0); }), "source");
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { SourceSpan(source, -1, -2, 0); }),
              "source span start offset must not be negative");
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { SourceSpan(source, 2, 1, 0); }),
              "source span end offset must not precede its start offset");
    // The limit is the length in units, 2, and not the six bytes of the text.
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { SourceSpan(source, 0, 3, 0); }),
              "source span end offset must not exceed its source text");
    // An empty span at the very end of the text is allowed.
    EXPECT_NO_THROW(SourceSpan(source, 2, 2, 0));
}

TEST(SourceSpan, EqualityAndHashFollowTheComponents) {
    const auto source = file("fun main() {}");
    // A separate object with equal content, so equality and hash cannot rest on the pointer.
    const auto sameContent = file("fun main() {}");
    const SourceSpan span(source, 4, 8, 0);
    EXPECT_EQ(span, SourceSpan(sameContent, 4, 8, 0));
    EXPECT_EQ(span.hashCode(), SourceSpan(sameContent, 4, 8, 0).hashCode());
    // Only the last component, the expansion, differs here, and that is enough to make the spans
    // unequal.
    EXPECT_NE(span, SourceSpan(source, 4, 8, 2));
    EXPECT_NE(span, SourceSpan(file("fun main() {}", "file:///other.vesk"), 4, 8, 0));
    // The hash folds in source, start, end and expansion in this order; changing the order would
    // change the value.
    EXPECT_EQ(span.hashCode(), base::hashCombine(base::hashCombine(base::hashCombine(source->hashCode(), 4), 8), 0));
    EXPECT_EQ(span.toString(),
              "SourceSpan[source=DocumentId[uri=file:///modules/ui/layout.vesk], startOffset=4, endOffset=8, "
              "expansion=0]");
}

TEST(SourceFile, EqualityHashAndValidation) {
    const auto source = file("text");
    EXPECT_EQ(*source, *file("text"));
    EXPECT_NE(*source, *file("other"));
    // The URI and text are the same and only the path differs, so the path takes part in equality.
    EXPECT_NE(*source, SourceFile(DocumentId("file:///modules/ui/layout.vesk"), "/elsewhere.vesk", "text"));
    // Starting from 1, the hash combines the URI, the path and the text, in that order.
    const std::int32_t expected = base::hashCombine(
        base::hashCombine(base::hashCombine(1, base::stringHash(std::string_view("file:///modules/ui/layout.vesk"))),
                          base::stringHash(std::string_view("/modules/ui/layout.vesk"))),
        base::stringHash(std::string_view("text")));
    EXPECT_EQ(source->hashCode(), expected);
    EXPECT_EQ(DocumentId("file:///a.vesk").toString(), "DocumentId[uri=file:///a.vesk]");
    EXPECT_EQ(messageOf<base::ArgumentError>([] { SourceFile(DocumentId("x"), "x", "\xED\xA0\x80"); }),
              "value is not valid Unicode");
    // The text has four units, so 5 lies beyond even its end offset of 4.
    EXPECT_EQ(messageOf<base::IndexError>([&] { (void)source->byteOffset(5); }),
              "source offset 5 is outside a text of 4 characters");
}

}  // namespace
}  // namespace vesk::source
