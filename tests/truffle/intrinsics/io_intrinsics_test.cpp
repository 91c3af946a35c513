/*
 * Checks the operations on immutable byte values and on UTF-8 text: creating, slicing, indexing,
 * joining, decoding and encoding. Io wraps each operation in a typed call, so a test writes bytes
 * as plain integers, passes the resulting values from one operation to the next and reads them
 * back with content. Text that cannot be converted comes back as the guest null, while a bad
 * position raises a guest failure. The last test works on ByteSequence itself, without the
 * operations.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "intrinsic_fixture.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::testing {
namespace {

namespace RV = RuntimeValues;

// Calls of the byte and text operations with the types the std texts pass.
class Io {
public:
    // Goes through a guest array of integers, which is what the create operation takes. Values are
    // given as 0 to 255.
    [[nodiscard]] Value bytes(const std::vector<std::int32_t>& values) const {
        std::vector<Value> elements;
        for (const std::int32_t value : values) {
            elements.push_back(integer(value));
        }
        std::vector<Value> arguments;
        arguments.push_back(array(std::move(elements)));
        return call_.construct(IntrinsicId::IO_BYTES_CREATE, bytesType_, std::move(arguments));
    }
    // Reverses bytes by asking for a guest array and unwrapping its integers. Bytes come back
    // unsigned, so 0xFF reads as 255 and not -1.
    [[nodiscard]] std::vector<std::int32_t> content(const Value& bytes) const {
        const Value values = call_(IntrinsicId::IO_BYTES_TO_ARRAY, Value(), {bytes}, &arrayType_.type());
        std::vector<std::int32_t> out;
        for (const Value& value : values.as<RV::ArrayValue>().list().elements()) {
            out.push_back(value.asInteger());
        }
        return out;
    }
    [[nodiscard]] Value slice(const Value& bytes, std::int32_t start, std::int32_t length) const {
        return call_(IntrinsicId::IO_BYTES_SLICE, Value(), {bytes, integer(start), integer(length)},
                     &bytesType_.type());
    }
    [[nodiscard]] Value at(const Value& bytes, std::int32_t index) const {
        return call_(IntrinsicId::IO_BYTES_AT, Value(), {bytes, integer(index)});
    }
    // The parts travel as one guest list argument, not as separate arguments.
    [[nodiscard]] Value join(std::vector<Value> parts) const {
        return call_(IntrinsicId::IO_BYTES_JOIN, Value(), {list(std::move(parts))}, &bytesType_.type());
    }
    // Gives a string, or the guest null when the bytes are not strict UTF-8. No type is passed,
    // since the result is not a bytes value.
    [[nodiscard]] Value decode(const Value& bytes) const {
        return call_(IntrinsicId::IO_TEXT_DECODE_UTF8, Value(), {bytes});
    }
    // Gives a bytes value, or the guest null when the text holds an unpaired surrogate.
    [[nodiscard]] Value encode(std::u16string text) const {
        return call_(IntrinsicId::IO_TEXT_ENCODE_UTF8, Value(), {RV::string(std::move(text))}, &bytesType_.type());
    }

private:
    Intrinsics call_;
    RV::RuntimeType bytesType_ = builtinType("std.io.BytesValue");
    RV::RuntimeType arrayType_ = containerType("std.core.Array");
};

TEST(IoIntrinsicsTest, DecodesOnlyStrictUtf8) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> bytes;
        std::optional<std::u16string> text;  // absent: refused
    };
    // The refused rows include encodings that a loose decoder would accept. C1 BF would give
    // U+007F in two bytes where one is enough, ED A0 80 would give the surrogate U+D800, and F4 90
    // 80 80 would give U+110000, one past the highest scalar.
    const Case cases[] = {
        {"two-byte", {0xC3, 0xA9}, u"\u00E9"},
        {"four-byte", {0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
        {"byte order mark kept", {0xEF, 0xBB, 0xBF, 0x41}, u"\uFEFFA"},
        {"empty", {}, u""},
        {"highest scalar", {0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF"},
        {"truncated two-byte", {0xC3}, std::nullopt},
        {"truncated three-byte", {0xE2, 0x82}, std::nullopt},
        {"overlong C0", {0xC0, 0x80}, std::nullopt},
        {"overlong C1", {0xC1, 0xBF}, std::nullopt},
        {"overlong three-byte", {0xE0, 0x80, 0x80}, std::nullopt},
        {"overlong four-byte", {0xF0, 0x80, 0x80, 0x80}, std::nullopt},
        {"surrogate high", {0xED, 0xA0, 0x80}, std::nullopt},
        {"surrogate low", {0xED, 0xBF, 0xBF}, std::nullopt},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, std::nullopt},
        {"F5 lead", {0xF5, 0x80, 0x80, 0x80}, std::nullopt},
        {"FF", {0xFF}, std::nullopt},
        {"stray continuation", {0x41, 0x80}, std::nullopt},
    };
    const Io io;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value decoded = io.decode(io.bytes(c.bytes));
        // An empty text is still a result: zero bytes decode to an empty string, not to null.
        if (c.text) {
            ASSERT_EQ(decoded.kind(), RV::ValueKind::String);
            EXPECT_EQ(decoded.as<RV::StringValue>().text(), *c.text);
        } else {
            EXPECT_EQ(decoded.kind(), RV::ValueKind::Null);
        }
    }
}

TEST(IoIntrinsicsTest, EncodesValidUnicodeAndRefusesUnpairedSurrogates) {
    const Io io;
    EXPECT_EQ(io.content(io.encode(u"\u00E9")), (std::vector<std::int32_t>{0xC3, 0xA9}));
    // In UTF-16 this character is a surrogate pair, which must be joined into one scalar before it
    // is encoded as four bytes.
    EXPECT_EQ(io.content(io.encode(u"\U0001F600")), (std::vector<std::int32_t>{0xF0, 0x9F, 0x98, 0x80}));
    // A high surrogate at the end and a low one at the start both lack their partner. The whole
    // text is refused, and nothing is replaced.
    EXPECT_EQ(io.encode(std::u16string{u'a', char16_t{0xD800}}).kind(), RV::ValueKind::Null);
    EXPECT_EQ(io.encode(std::u16string{char16_t{0xDC00}, u'a'}).kind(), RV::ValueKind::Null);
}

TEST(IoIntrinsicsTest, SlicesShareStorageAndCompareByContent) {
    const Io io;
    const Value ten = io.bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The second start counts from the first slice. That slice holds 2 to 6, so start 1 and length
    // 2 give 3 and 4.
    const Value inner = io.slice(io.slice(ten, 2, 5), 1, 2);
    EXPECT_EQ(io.content(inner), (std::vector<std::int32_t>{3, 4}));
    // Equality and hash depend on the content alone, so a slice of a longer sequence matches bytes
    // that were created separately.
    EXPECT_TRUE(RV::equal(inner, io.bytes({3, 4})));
    EXPECT_EQ(RV::hash(inner), RV::hash(io.bytes({3, 4})));
    EXPECT_FALSE(RV::equal(inner, io.bytes({3, 5})));
    EXPECT_EQ(io.content(io.bytes({0, 255})), (std::vector<std::int32_t>{0, 255}));
    EXPECT_EQ(io.at(io.bytes({0, 255}), 1).asInteger(), 255);
    // A start equal to the size is allowed when the length is zero.
    EXPECT_EQ(io.content(io.slice(io.bytes({1, 2, 3, 4, 5}), 5, 0)), std::vector<std::int32_t>{});
    // Parts are joined in list order, a slice adds only its own range, and an empty part adds
    // nothing.
    EXPECT_EQ(io.content(io.join({io.bytes({1}), io.slice(ten, 8, 2), io.bytes({})})),
              (std::vector<std::int32_t>{1, 8, 9}));
    EXPECT_EQ(io.content(io.join({})), std::vector<std::int32_t>{});
}

TEST(IoIntrinsicsTest, PositionsOutsideTheSequenceAreRuntimeFailures) {
    const Io io;
    const Value five = io.bytes({1, 2, 3, 4, 5});
    // Valid indexes for five bytes are 0 to 4, so -1 and 5 are the nearest ones outside.
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(io.at(five, -1)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "byte index is outside the sequence"}));
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(io.at(five, 5)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "byte index is outside the sequence"}));
    // The start is valid by itself, but 4 + 2 ends at 6, past the five bytes.
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(io.slice(five, 4, 2)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "byte slice is outside the sequence"}));
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(io.slice(five, -1, 1)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "byte slice is outside the sequence"}));
}

// The signs matter: 0xFF counts as -1 and the result is 931. Read as 255 it would be (31 + 255) *
// 31 + 1 = 8867.
TEST(IoIntrinsicsTest, ByteSequenceHashFollowsTheSigned31Polynomial) {
    // 1 * 31 + (-1), then * 31 + 1.
    EXPECT_EQ(RuntimeValues::ByteSequence({0xFF, 0x01}).hostHash(), (31 - 1) * 31 + 1);
    // With no bytes, the starting value 1 is the result.
    EXPECT_EQ(RuntimeValues::ByteSequence(std::vector<std::uint8_t>{}).hostHash(), 1);
    // The last two arguments are a start and a length. 2 + 2 ends at 4, beyond the three stored
    // bytes, and the host constructor reports that with base::IndexError.
    EXPECT_THROW(RuntimeValues::ByteSequence(std::make_shared<const std::vector<std::uint8_t>>(3), 2, 2), base::IndexError);
}

}  // namespace
}  // namespace vesk::truffle::testing
