/*
 * Pins the ordinal and name of IntrinsicId constants and the lookup from a name back to its
 * constant. Position checks, a round trip over all constants, refused near misses and printed text
 * together keep the enum, its names and the lookup in step.
 */
#include "abi/intrinsic_id.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/record_text.hpp"

namespace vesk::abi {
namespace {

// The 257 constants must take the ordinals 0 to 256 without gaps, so the array index and the
// ordinal are interchangeable.
TEST(IntrinsicIdTest, HasAllConstantsInOrdinalOrder) {
    ASSERT_EQ(intrinsicIdCount, 257U);
    ASSERT_EQ(allIntrinsicIds.size(), 257U);
    for (std::size_t i = 0; i < allIntrinsicIds.size(); ++i) {
        EXPECT_EQ(vesk::base::ordinal(allIntrinsicIds[i]), static_cast<int>(i));
    }
}

// Samples across the range catch shifts: a constant inserted just before SIZE would move it from
// 84 to 85 and fail here.
TEST(IntrinsicIdTest, NamesSitAtTheirOrdinals) {
    struct Case {
        std::string name;
        int ordinal;
    };
    const std::vector<Case> cases = {
        {"PRINT_LINE", 0},
        {"JAR_INVOKE_VOID", 8},
        {"TIME_CLOCK_NOW", 39},
        {"TO_STRING", 40},
        {"CONFIGURATION_PROPERTIES", 68},
        {"SIZE", 84},
        {"BUILDER_TO_STRING", 116},
        {"STRING_IS_NORMALIZED_NFKD", 146},
        {"ARRAY_ITERATOR", 165},
        {"ITERATOR_NEXT", 174},
        {"RESOURCE_CLOSE", 222},
        {"STATE_MIGRATION_CONTAINS", 223},
        {"STATE_MIGRATION_COPY", 227},
        {"RUNTIME_STATUS", 230},
        {"RUNTIME_ON_UPDATE", 238},
        {"STATE_MIGRATION_TYPE", 240},
        {"STATE_MIGRATION_REPLACE", 243},
        {"SYSTEM_FORMAT_TIME", 253},
        {"TIME_MONOTONIC_NANOSECONDS", 254},
        {"IO_BYTES_TO_LIST", 255},
        {"IO_BYTES_OUT_OF_RANGE", 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IntrinsicId id = intrinsicIdByName(c.name);
        EXPECT_EQ(vesk::base::ordinal(id), c.ordinal);
        // Checks the opposite direction, from ordinal to name, through the array.
        EXPECT_EQ(name(allIntrinsicIds[static_cast<std::size_t>(c.ordinal)]), c.name);
    }
}

// This also requires unique names: if two constants shared one, the lookup could return just one
// of them and the other would fail.
TEST(IntrinsicIdTest, EveryNameLooksUpItsOwnConstant) {
    for (const IntrinsicId id : allIntrinsicIds) {
        EXPECT_EQ(intrinsicIdByName(name(id)), id) << name(id);
    }
}

TEST(IntrinsicIdTest, LookupIsExact) {
    for (const std::string text :
         {"print_line", "printLine", "PrintLine", "__printLine", " PRINT_LINE", "PRINT_LINE ", "PRINT_LIN",
          "PRINT_LINE_", "", "print_line\n"}) {
        SCOPED_TRACE(text);
        try {
            (void)intrinsicIdByName(text);
            ADD_FAILURE() << "lookup succeeded";
        } catch (const base::ArgumentError& failure) {
            // The rejected text appears unchanged in the message, including spaces and the
            // newline.
            EXPECT_EQ(failure.message(), "unknown intrinsic id " + text);
        }
    }
}

TEST(IntrinsicIdTest, PrintsAsItsName) {
    EXPECT_EQ(base::textOf(IntrinsicId::TO_STRING), "TO_STRING");
    EXPECT_EQ(base::textOf(std::vector{IntrinsicId::SIZE, IntrinsicId::IS_EMPTY}), "[SIZE, IS_EMPTY]");
}

}  // namespace
}  // namespace vesk::abi
