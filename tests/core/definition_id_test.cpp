/*
 * Checks definition ids, which pair a group hash with a member index, and occurrence ids, which
 * add an ordinal to a definition id. Parsing, printing, ordering and hash codes are compared with
 * texts and numbers worked out in advance. The group helper makes groups that differ in their
 * first byte, for the ordering tests, while the text tests build on one fixed hash.
 */
#include "core/definition_id.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;

const std::string hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

DefinitionGroupId group(std::uint8_t first) {
    ContentHash::Bytes bytes{};
    bytes[0] = first;
    return DefinitionGroupId(ContentHash::of(bytes));
}

TEST(DefinitionId, ParseAndPrint) {
    struct Case {
        std::string text;
        std::string expected;  // the printed id, or the failure
    };
    const std::string shape = "ArgumentError: definition id must contain a group hash and member index";
    const std::string canonical = "ArgumentError: definition member index must be a canonical non-negative integer";
    std::string upper = hex;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A hash part of 63 or 65 characters is a failure of the outer shape, so the length message of
    // the content hash is not seen here. The largest accepted index is 2147483647, the limit of a
    // signed 32-bit integer; 2147483648 is canonical in form but out of range. Leading zeros and
    // signs are refused, so an index has one spelling.
    const std::vector<Case> cases = {
        {hex + ":0", hex + ":0"},
        {hex + ":10", hex + ":10"},
        {hex + ":2147483647", hex + ":2147483647"},
        {upper + ":3", hex + ":3"},
        {hex + ":2147483648", "ArgumentError: definition member index exceeds the supported range"},
        {hex + ":99999999999999999999", "ArgumentError: definition member index exceeds the supported range"},
        {hex.substr(0, 63) + ":0", shape},
        {hex + "0:0", shape},
        {hex + ":0:1", shape},
        {hex + ":1:", shape},
        {hex, shape},
        {"", shape},
        {hex + ":", canonical},
        {hex + ":00", canonical},
        {hex + ":01", canonical},
        {hex + ":-1", canonical},
        {hex + ":-0", canonical},
        {hex + ":+1", canonical},
        {hex + ": 1", canonical},
        {hex + ":1 ", canonical},
        {hex + ":\xd9\xa1", canonical},  // ARABIC-INDIC DIGIT ONE
        {hex.substr(0, 63) + "g:0", "ArgumentError: content hash contains a non-hexadecimal character"},
        // The member index is checked before the hash.
        {hex.substr(0, 63) + "g:01", canonical},
    };
    for (const auto& c : cases) {
        std::string printed;
        const std::string result = outcome([&] { return printed = DefinitionId::parse(c.text).toString(); });
        EXPECT_EQ(result == "ok" ? printed : result, c.expected) << c.text;
    }
}

TEST(DefinitionId, RangeFailureCarriesTheConversionCause) {
    try {
        static_cast<void>(DefinitionId::parse(hex + ":2147483648"));
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_TRUE(failure.cause());
    }
}

TEST(DefinitionId, RefusesNegativeMemberIndex) {
    EXPECT_EQ(outcome([] { return DefinitionId(group(0), -1); }),
              "ArgumentError: definition member index must not be negative");
    EXPECT_EQ(outcome([] { return DefinitionId(group(0), 0); }), "ok");
}

TEST(DefinitionId, OrdersByUnsignedGroupThenIndex) {
    // The index compares as a number; as text, "10" would come before "2".
    EXPECT_LT(DefinitionId(group(1), 2), DefinitionId(group(1), 10));
    // The group decides first, though index 10 is larger than 0, and byte 0x7f is below 0x80 only
    // when read unsigned.
    EXPECT_LT(DefinitionId(group(0x7f), 10), DefinitionId(group(0x80), 0));
    EXPECT_LT(group(0x7f), group(0x80));
}

TEST(DefinitionId, HashCodesFollowTheRecordRule) {
    const DefinitionId id = DefinitionId::parse(hex + ":5");
    EXPECT_EQ(id.group().hashCode(), -2052482031);
    // 31 * -2052482031 + 5 is -63626942956, which wraps to 797566484 in 32 bits.
    EXPECT_EQ(id.hashCode(), 797566484);  // 31 * group + 5
    const DefinitionOccurrenceId occurrence(id, 2);
    // 31 * 797566484 + 2 is 24724561006, which wraps to this negative value.
    EXPECT_EQ(occurrence.hashCode(), -1045242770);  // 31 * id + 2
    // Equal ids must have equal std::hash values, or an unordered container would miss an id
    // parsed a second time.
    EXPECT_EQ(std::hash<DefinitionId>()(id), std::hash<DefinitionId>()(DefinitionId::parse(hex + ":5")));
}

TEST(DefinitionId, TextForms) {
    const DefinitionId id = DefinitionId::parse(hex + ":0");
    EXPECT_EQ(id.group().toString(), hex);
    EXPECT_EQ(DefinitionOccurrenceId(id, 2).toString(),
              "DefinitionOccurrenceId[representative=" + hex + ":0, ordinal=2]");
}

TEST(DefinitionOccurrenceId, OrdersByRepresentativeThenOrdinal) {
    const DefinitionId first(group(1), 0);
    const DefinitionId second(group(1), 1);
    // Ordinal 11 against 0 would give the opposite answer, so the representative must decide
    // first.
    EXPECT_LT(DefinitionOccurrenceId(first, 11), DefinitionOccurrenceId(second, 0));
    EXPECT_LT(DefinitionOccurrenceId(first, 2), DefinitionOccurrenceId(first, 10));
    EXPECT_EQ(DefinitionOccurrenceId(first, 2), DefinitionOccurrenceId(first, 2));
}

}  // namespace
}  // namespace vesk::core
