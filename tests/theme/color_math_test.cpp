/*
 * Checks ColorMath's packed colours: reading and writing them as text, alpha, mixing, contrast and
 * tone. Tables hold colours as unsigned hex with red in the top byte and alpha in the lowest, and
 * color() turns each into the signed integer the functions work on. Refused input goes through
 * failure(), which turns a thrown argument error into its text, so one comparison checks both that
 * the call threw and what it said. Results are compared exactly, apart from one contrast ratio.
 */
#include "theme/color_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/failure.hpp"

namespace vesk::theme {
namespace {

// Keeps the bits and changes only the type: 0xFFFFFFFF becomes -1. Literals with the top bit set
// do not fit a signed 32-bit integer, so the tables store them unsigned and convert here.
constexpr std::int32_t color(std::uint32_t rgba) { return static_cast<std::int32_t>(rgba); }

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// Shared by opacity, mix and tone; parse and contrast are expected to refuse with texts of their
// own.
const std::string outOfRange = "Color parameter out of range";

// The message of the argument error `action` throws, or "no failure".
template <typename Action>
std::string failure(Action action) {
    // Only ArgumentError is caught. An exception of another type leaves this function and fails
    // the test instead of passing as a refusal.
    try {
        (void)action();
    } catch (const base::ArgumentError& error) {
        // An error without a message becomes empty text, which matches none of the expected
        // messages.
        return error.message().value_or("");
    }
    // Reached only when the action returned normally, so a missing refusal shows up as a text
    // mismatch.
    return "no failure";
}

struct ParseCase {
    const char* text;
    std::uint32_t expected;
};

TEST(ColorMath, ParsesBothForms) {
    // Six digits mean opaque, so "#000000" becomes 0x000000FF, while eight zeros keep their own
    // alpha and stay fully transparent.
    const std::vector<ParseCase> cases{
        {"#2563EB", 0x2563EBFF}, {"#2563eb", 0x2563EBFF}, {"#2563ebff", 0x2563EBFF}, {"#2563EB80", 0x2563EB80},
        {"#000000", 0x000000FF}, {"#00000000", 0x00000000}, {"#FFFFFFFF", 0xFFFFFFFF}, {"#aBcDeF12", 0xABCDEF12},
    };
    for (const ParseCase& row : cases) {
        EXPECT_EQ(ColorMath::parse(row.text), color(row.expected)) << row.text;
    }
}

TEST(ColorMath, RejectsEveryOtherText) {
    // Near misses: a missing or doubled '#', lengths one off on either side, blanks at each place,
    // a sign that a lenient number reader would accept, and a last text whose six bytes after the
    // '#' have the right length but start with a two-byte character.
    const std::vector<std::optional<std::string_view>> cases{
        std::nullopt, "", "#", "2563EB", "2563EBFF", "#2563E", "#2563EBF", "#2563EBFF0", "#FFF", " #2563EB",
        "#2563EB ", "#2563 EB", "#2563EG", "##2563EB", "#+12345", "#2563EB\n", "#\xC3\xA9\x31\x32\x33\x34",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(failure([&] { return ColorMath::parse(text); }), "Expected #RRGGBB or #RRGGBBAA")
            << (text ? std::string(*text) : "null");
    }
}

struct FormatCase {
    std::uint32_t color;
    const char* expected;
};

TEST(ColorMath, FormatsEightUpperCaseDigits) {
    // Small values test the padding: 0x0000000A must keep its seven leading zeros.
    const std::vector<FormatCase> cases{
        {0x2563EBFF, "#2563EBFF"}, {0xFF0000FF, "#FF0000FF"}, {0, "#00000000"}, {0x0000000A, "#0000000A"},
        {0xABCDEF12, "#ABCDEF12"}, {0xFFFFFFFF, "#FFFFFFFF"},
    };
    for (const FormatCase& row : cases) {
        EXPECT_EQ(ColorMath::format(color(row.color)), row.expected);
    }
    // The two are inverse: upper case, "FF" added to six digits.
    EXPECT_EQ(ColorMath::format(ColorMath::parse("#2563eb")), "#2563EBFF");
    EXPECT_EQ(ColorMath::format(ColorMath::parse("#abcdef12")), "#ABCDEF12");
}

TEST(ColorMath, AlphaAndOpacity) {
    // Alpha is the low byte over 255, here 0x80 = 128. Exact equality holds because the expected
    // value is the same division.
    EXPECT_EQ(ColorMath::alpha(color(0x00000080)), 128 / 255.0);
    EXPECT_EQ(ColorMath::alpha(color(0x2563EB80)), 128 / 255.0);
    EXPECT_EQ(ColorMath::alpha(color(0xFFFFFFFF)), 1.0);
    EXPECT_EQ(ColorMath::alpha(color(0xFFFFFF00)), 0.0);

    struct Row {
        std::uint32_t color;
        double alpha;
        std::uint32_t expected;
    };
    // The given alpha replaces the old one and is not multiplied with it: 0x44 at 0.5 becomes
    // 0x80. The scaled value is rounded, so 0.45 * 255 = 114.75 gives 115 = 0x73, and 0.999 * 255
    // = 254.745 gives 0xFF.
    const std::vector<Row> cases{
        {0x11223344, 0.5, 0x11223380},  // 127.5 goes up
        {0x2563EBFF, 0.5, 0x2563EB80},  {0x000000FF, 0.45, 0x00000073}, {0xFFFFFF00, 1.0, 0xFFFFFFFF},
        {0xFFFFFFFF, 0.0, 0xFFFFFF00},  {0x80808080, 0.999, 0x808080FF},
    };
    for (const Row& row : cases) {
        EXPECT_EQ(ColorMath::opacity(color(row.color), row.alpha), color(row.expected)) << row.alpha;
    }
    // 1.0000001 shows that the limit has no tolerance. NaN needs its own case because it compares
    // false with both bounds.
    for (const double bad : {1.5, -0.1, 1.0000001, nan, infinity, -infinity}) {
        EXPECT_EQ(failure([&] { return ColorMath::opacity(color(0x11223344), bad); }), outOfRange) << bad;
    }
}

TEST(ColorMath, MixesEveryByte) {
    struct Row {
        std::uint32_t a;
        std::uint32_t b;
        double t;
        std::uint32_t expected;
    };
    // Each byte moves from a towards b by the share t. In the 0.25 row red falls from 255 to
    // 191.25, stored as 0xBF, and green rises from 0 to 63.75, stored as 0x40.
    const std::vector<Row> cases{
        {0x000000FF, 0xFFFFFFFF, 0.5, 0x808080FF},  // 127.5 goes up
        {0x000000FF, 0xFFFFFFFF, 0.0, 0x000000FF},
        {0x000000FF, 0xFFFFFFFF, 1.0, 0xFFFFFFFF},
        {0x00000000, 0x000000FF, 0.5, 0x00000080},  // alpha mixes like the others
        {0xFFFFFFFF, 0x00000000, 0.5, 0x80808080},  // downward: 127.5 still goes up
        {0xFF000000, 0x00FF0000, 0.25, 0xBF400000},
        {0x2563EBFF, 0x2563EBFF, 0.7, 0x2563EBFF},
        // Just below a half stays down, where adding 0.5 first would round up.
        {0x00000000, 0x00000001, 0.49999999999999994, 0x00000000},
    };
    for (const Row& row : cases) {
        EXPECT_EQ(ColorMath::mix(color(row.a), color(row.b), row.t), color(row.expected)) << row.t;
    }
    for (const double bad : {-0.1, 1.5, nan, infinity}) {
        EXPECT_EQ(failure([&] { return ColorMath::mix(color(0x000000FF), color(0xFFFFFFFF), bad); }), outOfRange);
    }
}

TEST(ColorMath, ContrastOfOpaqueColors) {
    const std::int32_t black = color(0x000000FF);
    const std::int32_t white = color(0xFFFFFFFF);
    const std::int32_t blue = color(0x2563EBFF);
    // Luminance 1 against 0 gives (1 + 0.05) / (0 + 0.05) = 21, and the order of the arguments
    // does not matter.
    EXPECT_EQ(ColorMath::contrast(black, white), 21.0);
    EXPECT_EQ(ColorMath::contrast(white, black), 21.0);
    EXPECT_EQ(ColorMath::contrast(blue, blue), 1.0);
    EXPECT_NEAR(ColorMath::contrast(blue, white), 5.1686, 0.00005);
    EXPECT_EQ(ColorMath::contrast(blue, white), ColorMath::contrast(white, blue));
    // 0xFFFFFFFE is a single alpha step below opaque and is already refused, in either argument.
    for (const std::uint32_t translucent : {0xFFFFFFFEU, 0x00000000U, 0x2563EB80U}) {
        EXPECT_EQ(failure([&] { return ColorMath::contrast(color(translucent), black); }),
                  "Contrast requires opaque, composited colors");
        EXPECT_EQ(failure([&] { return ColorMath::contrast(black, color(translucent)); }),
                  "Contrast requires opaque, composited colors");
    }
}

TEST(ColorMath, Tones) {
    struct Row {
        std::uint32_t color;
        double lightness;
        double chromaScale;
        std::uint32_t expected;
    };
    // Lightness is an absolute target, while chromaScale multiplies the chroma the colour has. At
    // lightness 0 or 1 the result is black or white whatever the scale.
    const std::vector<Row> cases{
        {0x2563EBFF, 0.5, 1.0, 0x1754DBFF},
        {0x2563EBFF, 1.0, 0.0, 0xFFFFFFFF},
        {0x2563EBFF, 1.0, 1.0, 0xFFFFFFFF},
        {0x2563EBFF, 0.0, 2.0, 0x000000FF},
        {0xBA1A1AFF, 0.0, 0.5, 0x000000FF},
        {0xBA1A1AFF, 1.0, 0.0, 0xFFFFFFFF},
        // A palette's seeds: the neutral one of #2563EB, then tones that
        // fall outside sRGB and are brought back by the bisection.
        {0x2563EBFF, 0.5, 0.08, 0x5E636DFF},
        {0x2563EBFF, 0.45, 1.0, 0x0543CAFF},
        {0x2563EBFF, 0.8, 1.0, 0x9BBEFFFF},
        {0x5E636DFF, 0.98, 1.0, 0xF5F8FFFF},
        {0x5E636DFF, 0.15, 1.0, 0x080B12FF},
        // The input's alpha is dropped.
        {0x2563EB80, 0.5, 1.0, 0x1754DBFF},
    };
    for (const Row& row : cases) {
        // Comparing the formatted text makes a mismatch print as hex digits instead of signed
        // decimals.
        EXPECT_EQ(ColorMath::format(ColorMath::tone(color(row.color), row.lightness, row.chromaScale)),
                  ColorMath::format(color(row.expected)))
            << ColorMath::format(color(row.color)) << " " << row.lightness << " " << row.chromaScale;
    }
    // Without chroma every colour of one lightness is the same grey.
    const std::int32_t grey = ColorMath::tone(color(0x2563EBFF), 0.6, 0.0);
    for (const std::uint32_t other : {0xBA1A1AFFU, 0x2E7D32FFU, 0x00000000U, 0xFFFFFFFFU}) {
        EXPECT_EQ(ColorMath::tone(color(other), 0.6, 0.0), grey);
    }
    // The ends are allowed, as the rows above use lightness 0 and 1 and scale 2.0. Here each pair
    // breaks one argument and keeps the other valid.
    const std::vector<std::pair<double, double>> bad{{-0.1, 1.0}, {1.1, 1.0}, {0.5, 2.5}, {0.5, -0.1},
                                                     {nan, 1.0},  {0.5, nan}, {infinity, 1.0}};
    for (const auto& [lightness, chromaScale] : bad) {
        EXPECT_EQ(failure([&] { return ColorMath::tone(color(0x2563EBFF), lightness, chromaScale); }), outOfRange)
            << lightness << " " << chromaScale;
    }
}

}  // namespace
}  // namespace vesk::theme
