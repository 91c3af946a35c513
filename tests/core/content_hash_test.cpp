/*
 * Checks how a 32-byte content hash is built from raw bytes, parsed from hexadecimal text,
 * printed, ordered and hashed. Calls that may fail run inside outcome, which yields "ok" or the
 * error's type and message, so accepted and refused input can share one table. The shared lowerHex
 * text holds the bytes 0x00 to 0x1f and is the base that the altered texts are made from.
 */
#include "core/content_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;

const std::string lowerHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

ContentHash firstByte(std::uint8_t first) {
    ContentHash::Bytes bytes{};
    bytes[0] = first;
    return ContentHash::of(bytes);
}

TEST(ContentHash, OfRequiresExactly32BytesAndKeepsItsOwnCopy) {
    for (const std::size_t size : {0u, 31u, 33u}) {
        const std::vector<std::uint8_t> bytes(size, 1);
        EXPECT_EQ(outcome([&] { return ContentHash::of(bytes); }),
                  "ArgumentError: content hash must contain exactly 32 bytes")
            << size;
    }
    std::vector<std::uint8_t> bytes(32, 7);
    const ContentHash hash = ContentHash::of(bytes);
    // Changing the source after the call must leave byte 0 of the hash at 7; a hash that only
    // viewed the vector would now show 9.
    bytes[0] = 9;
    EXPECT_EQ(hash.bytes()[0], 7);
}

TEST(ContentHash, ParseAndPrint) {
    struct Case {
        std::string text;
        std::string expected;  // the printed hash, or the failure
    };
    std::string upper = lowerHex;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string withG = lowerHex;
    withG[10] = 'g';
    // Its 65 bytes still get the non-hexadecimal failure, not the length one, so the length rule
    // does not count bytes.
    std::string withUmlaut = lowerHex.substr(0, 62) + "\xc3\xa4" + "0";  // 64 UTF-16 units, 65 bytes
    const std::vector<Case> cases = {
        {lowerHex, lowerHex},
        {upper, lowerHex},
        {lowerHex.substr(0, 63), "ArgumentError: content hash must contain exactly 64 hexadecimal characters"},
        {lowerHex + "0", "ArgumentError: content hash must contain exactly 64 hexadecimal characters"},
        {"", "ArgumentError: content hash must contain exactly 64 hexadecimal characters"},
        {withG, "ArgumentError: content hash contains a non-hexadecimal character"},
        {withUmlaut, "ArgumentError: content hash contains a non-hexadecimal character"},
        {lowerHex.substr(0, 63) + " ", "ArgumentError: content hash contains a non-hexadecimal character"},
    };
    for (const auto& c : cases) {
        std::string printed;
        const std::string result = outcome([&] { return printed = ContentHash::parse(c.text).toString(); });
        EXPECT_EQ(result == "ok" ? printed : result, c.expected) << c.text;
    }
}

TEST(ContentHash, NonHexadecimalFailureCarriesTheDigitErrorAsCause) {
    std::string text = lowerHex;
    text[3] = 'x';
    try {
        static_cast<void>(ContentHash::parse(text));
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_TRUE(failure.cause());
    }
}

TEST(ContentHash, OrdersUnsignedButHashesSignedBytes) {
    const ContentHash high = firstByte(0x80);
    const ContentHash low = firstByte(0x7f);
    // As signed bytes 0x7f is 127 and 0x80 is -128, which would reverse this order.
    EXPECT_LT(low, high);
    EXPECT_GT(firstByte(0xff), high);
    // Arrays.hashCode over the bytes as signed values, start 1.
    EXPECT_EQ(high.hashCode(), 1706544257);
    EXPECT_EQ(low.hashCode(), 231173026);
    EXPECT_EQ(ContentHash::parse(lowerHex).hashCode(), -2052482031);
    // Every byte is 0xff, read as -1, so the code runs 1, 30, 929 and on by 31 * h - 1; read as
    // 255 the first step would give 286.
    EXPECT_EQ(ContentHash::parse(std::string(64, 'f')).hashCode(), -1824556543);
    EXPECT_EQ(ContentHash::parse(lowerHex), ContentHash::parse(lowerHex));
    EXPECT_NE(high, low);
}

}  // namespace
}  // namespace vesk::core
