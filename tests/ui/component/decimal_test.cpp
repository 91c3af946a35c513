/*
 * Checks a decimal number type through its text: parsing, rounding, comparison, arithmetic and
 * conversion from a double. A number is held as an unscaled integer and a scale, and its value is
 * that integer times ten to the power of minus the scale, so a negative scale stands for zeros
 * before the point. Most results are read back through toPlainString(), so a fault in parsing or
 * printing shows up in the later tests as well.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ui/component/decimal.hpp"

namespace vesk::ui::component {
namespace {

TEST(Decimal, ReadsItsTextAsUnscaledValueAndScale) {
    struct Case {
        const char* text;
        const char* unscaled;
        int scale;
        const char* plain;
    };
    // The scale is the count of fraction digits less the exponent: "1.5e-3" has one digit, 1 -
    // (-3) = 4, so 15 at scale 4 prints as 0.0015. The 31-digit case does not fit a 64-bit
    // integer.
    for (const Case& c : {Case{"0", "0", 0, "0"}, Case{"-1.50", "-150", 2, "-1.50"}, Case{"+7", "7", 0, "7"},
                          Case{".5", "5", 1, "0.5"}, Case{"3.", "3", 0, "3"}, Case{"0012", "12", 0, "12"},
                          Case{"-0.05", "-5", 2, "-0.05"}, Case{"1E+2", "1", -2, "100"}, Case{"1.5e-3", "15", 4, "0.0015"},
                          Case{"123456789012345678901234567890.1", "1234567890123456789012345678901", 1,
                               "123456789012345678901234567890.1"}}) {
        const Decimal value = Decimal::parse(c.text);
        EXPECT_EQ(value.unscaledValue().str(), c.unscaled) << c.text;
        EXPECT_EQ(value.scale(), c.scale) << c.text;
        EXPECT_EQ(value.toPlainString(), c.plain) << c.text;
    }
    EXPECT_EQ(Decimal::parse("-1E+100").toPlainString(), "-1" + std::string(100, '0'));
}

TEST(Decimal, RefusesWhatIsNoDecimalNumber) {
    // The last text is well formed, but its exponent does not fit a 32-bit int.
    for (const char* text : {"", "-", ".", "-.", "1.2.3", "1e", "1e+", "e5", "1,5", " 1", "1 ", "0x10", "--1", "1e99999999999"}) {
        EXPECT_THROW((void)Decimal::parse(text), DecimalFormatError) << text;
    }
}

TEST(Decimal, RoundsHalfUpAwayFromZero) {
    struct Case {
        const char* value;
        int places;
        const char* rounded;
    };
    // Negative places round left of the point: 1250 at -2 is 12.5 hundreds, which becomes 13
    // hundreds and prints as 1300.
    for (const Case& c : {Case{"2.345", 2, "2.35"}, Case{"-2.345", 2, "-2.35"}, Case{"2.344", 2, "2.34"},
                          Case{"0.5", 0, "1"}, Case{"-0.5", 0, "-1"}, Case{"0.49", 0, "0"}, Case{"1.239", 2, "1.24"},
                          Case{"2.5", 2, "2.50"}, Case{"9.995", 2, "10.00"}, Case{"0", 3, "0.000"},
                          Case{"1E+2", 1, "100.0"}, Case{"1250", -2, "1300"}}) {
        EXPECT_EQ(Decimal::parse(c.value).withScale(c.places).toPlainString(), c.rounded) << c.value;
    }
}

TEST(Decimal, EqualityKeepsTheScaleAndComparisonIgnoresIt) {
    const Decimal a = Decimal::parse("1.50");
    const Decimal b = Decimal::parse("1.5");
    // 150 at scale 2 and 15 at scale 1 are the same number but not equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.compareTo(b), 0);
    EXPECT_EQ(Decimal::parse("-2").compareTo(Decimal::parse("1")), -1);
    EXPECT_EQ(Decimal::parse("1E+100").compareTo(Decimal::parse("99999")), 1);
    EXPECT_EQ(Decimal::parse("-0.01").compareTo(Decimal(0)), -1);
}

TEST(Decimal, SumsTakeTheLargerScaleAndProductsTheSumOfBoth) {
    EXPECT_EQ((Decimal::parse("99.5") + Decimal(1)).toPlainString(), "100.5");
    EXPECT_EQ((Decimal::parse("1.25") - Decimal::parse("0.5")).toPlainString(), "0.75");
    EXPECT_EQ((Decimal::parse("0.25") * Decimal(-3)).toPlainString(), "-0.75");
    // The unscaled values multiply and the scales add: 1 * 1 at scale 1 + 1 is 0.01.
    EXPECT_EQ((Decimal::parse("0.1") * Decimal::parse("0.1")).scale(), 2);
}

TEST(Decimal, ADoubleBecomesItsShortestText) {
    EXPECT_EQ(Decimal::fromDouble(0.1).toPlainString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(-2.0).toPlainString(), "-2.0");
    EXPECT_THROW((void)Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()), DecimalFormatError);
    EXPECT_THROW((void)Decimal::fromDouble(std::numeric_limits<double>::infinity()), DecimalFormatError);
}

}  // namespace
}  // namespace vesk::ui::component
