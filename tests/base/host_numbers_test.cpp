/*
 * Checks number helpers against tables of inputs and expected results: minimum and maximum,
 * truncation to integers, rounding, and the text of a double. Each test walks its own table. The
 * first one compares its results through doubleText, which the last test checks by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/host_numbers.hpp"

namespace vesk::base {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(HostNumbers, MinimumAndMaximumPropagateNaNAndOrderTheZeroes) {
    struct Case {
        double a, b;
        std::string min, max;
    };
    const Case cases[] = {
        {1.0, 2.0, "1.0", "2.0"},         {2.0, 1.0, "1.0", "2.0"},
        {nan, 1.0, "NaN", "NaN"},         {1.0, nan, "NaN", "NaN"},
        {0.0, -0.0, "-0.0", "0.0"},       {-0.0, 0.0, "-0.0", "0.0"},
        {-infinity, 3.0, "-Infinity", "3.0"},
    };
    for (const auto& c : cases) {
        // Compared as text because == finds -0.0 equal to 0.0 and finds NaN unequal to itself; as
        // text each has its own form.
        EXPECT_EQ(doubleText(ieeeMin(c.a, c.b)), c.min) << c.a << ", " << c.b;
        EXPECT_EQ(doubleText(ieeeMax(c.a, c.b)), c.max) << c.a << ", " << c.b;
    }
}

TEST(HostNumbers, ConversionsTruncateAndSaturate) {
    struct Case {
        double value;
        std::int32_t toInt;
        std::int64_t toLong;
    };
    // 3e9 fits 64 bits but not 32, so its two results differ; 1e19 is past both ranges and
    // saturates twice.
    const Case cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {nan, 0, 0},
        {infinity, INT32_MAX, INT64_MAX},
        {-infinity, INT32_MIN, INT64_MIN},
        {3e9, INT32_MAX, 3000000000},
        {1e19, INT32_MAX, INT64_MAX},
        {-1e19, INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleToInt(c.value), c.toInt) << c.value;
        EXPECT_EQ(doubleToLong(c.value), c.toLong) << c.value;
    }
}

TEST(HostNumbers, RoundingTakesHalvesUpExactly) {
    struct Case {
        double value;
        std::int64_t rounded;
    };
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it gives exactly 1.0, so
    // floor(value + 0.5) would answer 1. 4503599627370497 is 2^52 + 1, where adding 0.5 is a tie
    // that goes to the even 4503599627370498.
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -2},
        {-0.5, 0},
        {0.49999999999999994, 0},
        {-0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497},
        {nan, 0},
        {infinity, INT64_MAX},
        {-infinity, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfUp(c.value), c.rounded) << c.value;
    }
    EXPECT_EQ(roundHalfUpToInt(1e10), INT32_MAX);
    EXPECT_EQ(roundHalfUpToInt(-7.5), -7);
}

TEST(HostNumbers, DoubleTextIsTheShortestReadBackInBothForms) {
    struct Case {
        double value;
        const char* text;
    };
    // The plain form covers 0.001 up to just below 1e7; 1e-4 and 1e7 already take an exponent.
    const Case cases[] = {
        {100.0, "100.0"},     {1e7, "1.0E7"},          {9999999.0, "9999999.0"}, {0.001, "0.001"},
        {1e-4, "1.0E-4"},     {0.1 + 0.2, "0.30000000000000004"},                {-0.0, "-0.0"},
        {nan, "NaN"},         {-infinity, "-Infinity"}, {4.9e-324, "4.9E-324"},   {1.5e300, "1.5E300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleText(c.value), c.text);
    }
}

}  // namespace
}  // namespace vesk::base
