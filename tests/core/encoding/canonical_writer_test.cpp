/*
 * Checks the primitive layer of the canonical encoding: how single items become bytes, how they
 * combine into optionals, lists and sorted sets, and how finished byte strings are ordered. An
 * item starts with a marker byte; numbers follow in big-endian form, and variable-length data
 * carries a four-byte length. Calls append to one growing buffer, which is compared with literal
 * hex or with an ExpectedBytes chain. The ordering tests matter because a sorted set relies on
 * that order to make its output independent of input order.
 */
#include "core/encoding/canonical_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "core/encoding/expected_bytes.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using testing::ExpectedBytes;
using Bytes = std::vector<std::uint8_t>;

enum class Colour { RED };
// writeEnum receives only the enumerator, so the text of the tag comes from this overload. It has
// to stay in the namespace of Colour for argument-dependent lookup to find it.
std::string_view name(Colour) { return "RED"; }

// One row of the parameterized test. The name becomes part of the test's name, so it must be
// unique and purely alphanumeric; write is a plain function pointer, so its lambda cannot capture.
struct ItemCase {
    const char* name;
    void (*write)(CanonicalWriter&);
    const char* expectedHex;
};

class CanonicalItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(CanonicalItem, WritesExactBytes) {
    CanonicalWriter writer;
    GetParam().write(writer);
    EXPECT_EQ(writer.bytes(), ExpectedBytes().hex(GetParam().expectedHex).bytes());
}

// The rows favour edge values. Negative zero keeps its sign bit, whereas a negative NaN with a
// payload collapses to 7FF8000000000000, so NaNs with different bits do not give different bytes.
INSTANTIATE_TEST_SUITE_P(
    Items, CanonicalItem,
    ::testing::Values(
        ItemCase{"EmptyTag", [](CanonicalWriter& w) { w.writeTag(""); }, "01 00 00 00 00"},
        ItemCase{"True", [](CanonicalWriter& w) { w.writeBoolean(true); }, "02 01"},
        ItemCase{"False", [](CanonicalWriter& w) { w.writeBoolean(false); }, "02 00"},
        ItemCase{"MinusOne", [](CanonicalWriter& w) { w.writeInt(-1); }, "03 FF FF FF FF"},
        ItemCase{"IntMin", [](CanonicalWriter& w) { w.writeInt(std::numeric_limits<std::int32_t>::min()); },
                 "03 80 00 00 00"},
        ItemCase{"Int", [](CanonicalWriter& w) { w.writeInt(0x01020304); }, "03 01 02 03 04"},
        ItemCase{"Long", [](CanonicalWriter& w) { w.writeLong(-2); }, "04 FF FF FF FF FF FF FF FE"},
        ItemCase{"DoubleBits", [](CanonicalWriter& w) { w.writeDouble(1.5); }, "04 3F F8 00 00 00 00 00 00"},
        ItemCase{"NegativeZero", [](CanonicalWriter& w) { w.writeDouble(-0.0); }, "04 80 00 00 00 00 00 00 00"},
        ItemCase{"AnyNaN", [](CanonicalWriter& w) { w.writeDouble(-std::nan("7")); }, "04 7F F8 00 00 00 00 00 00"},
        ItemCase{"EAcuteCountsBytes", [](CanonicalWriter& w) { w.writeString("\xC3\xA9"); }, "05 00 00 00 02 C3 A9"},
        ItemCase{"RawBytes",
                 [](CanonicalWriter& w) {
                     // The trailing zero must survive and be counted: length 2, then AB 00.
                     w.writeRawBytes(Bytes{0xAB, 0x00});
                 },
                 "06 00 00 00 02 AB 00"},
        ItemCase{"Chained", [](CanonicalWriter& w) { w.writeInt(1).writeBoolean(false).writeTag("a"); },
                 "03 00 00 00 01 02 00 01 00 00 00 01 61"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both text writers must reject bad input before appending anything. The outer message is fixed,
// and the byte position is found only in the nested cause.
TEST(CanonicalWriter, RefusesMalformedTextNamingTheBadByteAndKeepsEarlierItems) {
    const struct {
        std::string_view text;
        const char* cause;
    } cases[] = {
        {"a\xED\xA0\x80", "malformed UTF-8 input at byte 1"},      // a lone surrogate
        {"\xEF\xBF\xBD\xFF", "malformed UTF-8 input at byte 3"},  // a literal U+FFFD is not the bad byte
    };
    CanonicalWriter writer;
    writer.writeInt(7);
    for (const auto& c : cases) {
        // One loop variable can hold both member pointers because the two methods share a
        // signature.
        for (const auto write : {&CanonicalWriter::writeTag, &CanonicalWriter::writeString}) {
            const auto failure = failureOf<base::ArgumentError>([&] { (writer.*write)(c.text); });
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message(), "value is not valid Unicode");
            ASSERT_TRUE(failure->cause());
            try {
                // The cause is an exception_ptr and can be inspected only by rethrowing it.
                // Rethrowing a null pointer is undefined, hence the ASSERT_TRUE before this step.
                std::rethrow_exception(failure->cause());
            } catch (const base::ArgumentError& cause) {
                EXPECT_EQ(cause.message(), c.cause);
            }
        }
    }
    // After four refused calls, only the integer written at the start remains.
    EXPECT_EQ(writer.bytes(), ExpectedBytes().integer(7).bytes());
}

TEST(CanonicalWriter, ReplacementCharacterIsValidText) {
    CanonicalWriter writer;
    // EF BF BD is the correct UTF-8 form of U+FFFD, so a validator that detects errors by looking
    // for that character in decoded text would fail here.
    writer.writeString("\xEF\xBF\xBD");
    EXPECT_EQ(writer.bytes(), ExpectedBytes().hex("05 00 00 00 03 EF BF BD").bytes());
}

TEST(CanonicalWriter, OptionalsListsAndEnums) {
    CanonicalWriter writer;
    const auto writeInt = [](CanonicalWriter& w, std::int32_t value) { w.writeInt(value); };
    // An empty optional is just a false flag; a filled one is true followed by the value. A list
    // has no flag, only its count.
    writer.writeOptional(std::optional<std::int32_t>(), writeInt);
    writer.writeOptional(std::optional<std::int32_t>(5), writeInt);
    writer.writeList(std::vector<std::int32_t>{9, 8}, writeInt);
    writer.writeEnum(Colour::RED);
    EXPECT_EQ(
        writer.bytes(),
        ExpectedBytes().boolean(false).boolean(true).integer(5).integer(2).integer(9).integer(8).tag("RED").bytes());
}

TEST(CanonicalWriter, BytesAreCopiesAndTakeEmptiesTheWriter) {
    CanonicalWriter writer;
    writer.writeBoolean(true);
    Bytes copy = writer.bytes();
    // Changing the returned vector must not reach the writer's buffer, which the next line reads
    // again.
    copy[0] = 0;
    EXPECT_EQ(writer.bytes(), ExpectedBytes().boolean(true).bytes());
    EXPECT_EQ(writer.takeBytes(), ExpectedBytes().boolean(true).bytes());
    EXPECT_EQ(writer.size(), 0u);
}

TEST(CanonicalBytesOrder, UnsignedWithPrefixFirst) {
    // As signed bytes 0x80 would be -128 and sort before 0x7F. The last check covers equality: a
    // sort needs a strict order, so equal inputs are not less than each other.
    EXPECT_TRUE(canonicalBytesLess(Bytes{0x7F}, Bytes{0x80}));
    EXPECT_FALSE(canonicalBytesLess(Bytes{0x80}, Bytes{0x7F}));
    EXPECT_TRUE(canonicalBytesLess(Bytes{0x01}, Bytes{0x01, 0x00}));
    EXPECT_FALSE(canonicalBytesLess(Bytes{0x01, 0x00}, Bytes{0x01}));
    EXPECT_FALSE(canonicalBytesLess(Bytes{0x01}, Bytes{0x01}));
}

TEST(CanonicalBytesOrder, SortedSetWritesElementsByKeyWhateverTheirOrder) {
    const std::vector<std::string> names{"b", "\xC3\xA9", "a", "ab"};
    const auto keyOf = [](const std::string& name) { return CanonicalWriter().writeTag(name).takeBytes(); };
    CanonicalWriter writer;
    // Without a separate element writer, the key bytes themselves are written as the element.
    writeSortedSet(writer, names, keyOf);
    // Tags of one byte sort before the two-byte ones (length first), then by content.
    EXPECT_EQ(writer.bytes(),
              ExpectedBytes().integer(4).tag("a").tag("b").tag("ab").hex("01 00 00 00 02 C3 A9").bytes());

    CanonicalWriter byKey;
    // Here the key only decides the order, and the last callback writes the element, adding a
    // boolean that the key lacks. 300 is 0x12C, so 00 00 00 02 sorts before 00 00 01 2C.
    writeSortedSet(
        byKey, std::vector<std::int32_t>{300, 2},
        [](std::int32_t v) { return CanonicalWriter().writeInt(v).takeBytes(); },
        [](CanonicalWriter& w, std::int32_t v) { w.writeInt(v).writeBoolean(true); });
    EXPECT_EQ(byKey.bytes(),
              ExpectedBytes().integer(2).integer(2).boolean(true).hex("03 00 00 01 2C").boolean(true).bytes());
}

}  // namespace
}  // namespace vesk::core
