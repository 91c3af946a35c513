/*
 * Checks the text and the refusals that a ComponentConfig produces: its inline font style, its
 * generated style sheet, its argument errors, its equality and its printed form. The helper make
 * builds a configuration with one or two values changed from a fixed base, and sheet rebuilds the
 * expected text from the numbers that vary. The tests compare whole strings, so spacing, rule
 * order and number formatting are part of what they fix. Most run through tables of cases and
 * print the failing input beside the mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QLocale>

#include "support/failures.hpp"
#include "ui/component/component_config.hpp"

namespace vesk::ui::component {
namespace {

using Density = ComponentConfig::Density;

// The arguments left out stay at System, 14.0 and 6.0, so a case names what it is about. The
// locale is fixed to en_US, which keeps the printed form the same on machines with other regional
// settings.
ComponentConfig make(Density density, double fontSize = 14.0, double radius = 6.0, std::string family = "System") {
    return {std::move(family), fontSize, density, radius, true, QLocale(QLocale::English, QLocale::UnitedStates)};
}

// The generated sheet with the values as they must be written.
std::string sheet(const std::string& r, const std::string& h, const std::string& p1, const std::string& p2,
                  const std::string& p3, const std::string& r2, const std::string& p4) {
    // Here r is the radius of the controls and the text area, h the control height, and r2 and p4
    // the radius and padding of the cards. p1 is the vertical padding shared by buttons and text
    // fields, while p2 and p3 are their horizontal ones. They are strings, not doubles, so the
    // cases also pin how each number is written.
    return ".button, .toggle-button, .menu-button, .choice-box, .text-field, .combo-box-base, .spinner "
           "{-fx-background-radius: " +
           r + "px; -fx-border-radius: " + r + "px;-fx-min-height: " + h + "px; -fx-pref-height: " + h +
           "px; -fx-max-height: " + h + "px; }.button, .toggle-button, .menu-button { -fx-padding: " + p1 + "px " +
           p2 + "px; }.text-field { -fx-padding: " + p1 + "px " + p3 +
           "px; }.text-area, .text-area .content { -fx-background-radius: " + r + "px; -fx-border-radius: " + r +
           "px; }.vesk-card, .vesk-popover, .vesk-message { -fx-background-radius: " + r2 +
           "px; -fx-border-radius: " + r2 + "px; -fx-padding: " + p4 + "px; }";
}

TEST(ComponentConfig, TheDefaultsWriteTheStandardSheetAndTheSystemFont) {
    const ComponentConfig defaults = ComponentConfig::defaults();
    EXPECT_EQ(defaults.toCss(), "-fx-font-family: \"System\";-fx-font-size: 14.0px;");
    EXPECT_EQ(defaults.stylesheet(),
              ".button, .toggle-button, .menu-button, .choice-box, .text-field, .combo-box-base, .spinner "
              "{-fx-background-radius: 6.0px; -fx-border-radius: 6.0px;-fx-min-height: 32.0px; "
              "-fx-pref-height: 32.0px; -fx-max-height: 32.0px; }.button, .toggle-button, .menu-button "
              "{ -fx-padding: 4.0px 14.0px; }.text-field { -fx-padding: 4.0px 10.0px; }.text-area, .text-area "
              ".content { -fx-background-radius: 6.0px; -fx-border-radius: 6.0px; }.vesk-card, .vesk-popover, "
              ".vesk-message { -fx-background-radius: 8.0px; -fx-border-radius: 8.0px; -fx-padding: 24.0px; }");
    // A default-constructed QLocale is the application's default locale, so this holds whatever
    // the machine is set to.
    EXPECT_EQ(defaults.locale(), QLocale());
    EXPECT_TRUE(defaults.motionEnabled());
}

TEST(ComponentConfig, TheSheetFollowsDensityFontSizeAndRadius) {
    struct Case {
        ComponentConfig config;
        std::string expected;
    };
    // With the 14 px font, COMPACT scales the standard sizes by 0.85 (32 to 27.2, 24 to 20.4) and
    // SPACIOUS by 1.15 (32 to 36.8). Height also grows with the font: 32 * 16 / 14 =
    // 36.57142857142857. Cards use the radius plus 2, so 6 gives 8 and 1.0E7 gives 1.0000002E7.
    // Digits such as 16.099999999999998 are the unrounded double results and must stay so.
    const std::vector<Case> cases{
        {make(Density::COMPACT), sheet("6.0", "27.2", "3.4", "11.9", "8.5", "8.0", "20.4")},
        {make(Density::STANDARD), sheet("6.0", "32.0", "4.0", "14.0", "10.0", "8.0", "24.0")},
        {make(Density::SPACIOUS),
         sheet("6.0", "36.8", "4.6", "16.099999999999998", "11.5", "8.0", "27.599999999999998")},
        // The height follows the font size, the paddings only the density.
        {make(Density::STANDARD, 16.0, 0.0), sheet("0.0", "36.57142857142857", "4.0", "14.0", "10.0", "2.0", "24.0")},
        {make(Density::STANDARD, 14.0, -0.0), sheet("-0.0", "32.0", "4.0", "14.0", "10.0", "2.0", "24.0")},
        {make(Density::STANDARD, 0.0004375, 1.0E7),
         sheet("1.0E7", "0.001", "4.0", "14.0", "10.0", "1.0000002E7", "24.0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.config.stylesheet(), c.expected) << c.config.toString();
    }
}

TEST(ComponentConfig, TheFontFamilyIsWrittenAsOneQuotedString) {
    struct Case {
        std::string family;
        double size;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a\"\\", 14.0, "-fx-font-family: \"a\\\"\\\\\";-fx-font-size: 14.0px;"},
        {"DejaVu Sans", 13.5, "-fx-font-family: \"DejaVu Sans\";-fx-font-size: 13.5px;"},
        // Semicolons and braces stay inside the string: they add no declaration or rule.
        {"x\";} .button { -fx-background-color: red; } *{", 12.0,
         "-fx-font-family: \"x\\\";} .button { -fx-background-color: red; } *{\";-fx-font-size: 12.0px;"},
        {"Serif\u00a0Pro", 1.0E7, "-fx-font-family: \"Serif\u00a0Pro\";-fx-font-size: 1.0E7px;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(Density::STANDARD, c.size, 6.0, c.family).toCss(), c.expected) << c.family;
    }
}

TEST(ComponentConfig, RefusesUnusableValuesInOrder) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::string family = "Font family must be a nonempty CSS string";
    const std::string size = "Font size must be positive and finite";
    const std::string radius = "Radius must be nonnegative and finite";
    struct Case {
        std::string family;
        double size;
        double radius;
        std::string expected;
    };
    // The family is checked first, then the size, then the radius: the case with an empty family,
    // size 0 and radius -1 reports the family, and the same numbers with family A report the size.
    // Control characters are refused even inside a name, as is the byte 0xff, which is not valid
    // UTF-8. A lone no-break space is accepted although other blanks are not. The length 3 is
    // needed because a plain literal would end at the embedded NUL.
    const std::vector<Case> cases{
        {"", 14, 6, family},
        {" ", 14, 6, family},
        {"\u3000\u2029", 14, 6, family},
        {"a\tb", 14, 6, family},
        {"a\u0085", 14, 6, family},
        {"a\x7f", 14, 6, family},
        {std::string("a\0b", 3), 14, 6, family},
        {"\xff", 14, 6, family},
        {"", 0, -1, family},
        {"A", 0, -1, size},
        {"A", -1, 6, size},
        {"A", nan, 6, size},
        {"A", infinity, 6, size},
        {"A", 14, -1, radius},
        {"A", 14, nan, radius},
        {"A", 14, infinity, radius},
        {"\u00a0", 14, 0, "ok"},
        {"A", 4.9E-324, -0.0, "ok"},
    };
    for (const auto& c : cases) {
        // The expected column holds the bare message; the error type is put in front here, since
        // outcome reports type and message together.
        EXPECT_EQ(testing::outcome([&] { return make(Density::STANDARD, c.size, c.radius, c.family); }),
                  c.expected == "ok" ? "ok" : "ArgumentError: " + c.expected)
            << c.family << " " << c.size << " " << c.radius;
    }
}

TEST(ComponentConfig, EqualityComparesTheDoublesByTheirBits) {
    const ComponentConfig a = make(Density::STANDARD);
    const ComponentConfig b = make(Density::STANDARD);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // An ordinary comparison finds 0.0 equal to -0.0, but their sign bits differ and so does the
    // sheet written from them, as in the "-0.0px" case above.
    EXPECT_NE(make(Density::STANDARD, 14, 0.0), make(Density::STANDARD, 14, -0.0));
    EXPECT_NE(a, make(Density::COMPACT));
    EXPECT_NE(a, ComponentConfig("System", 14, Density::STANDARD, 6, true, QLocale(QLocale::German)));
    // Taking the locale from a leaves motion as the single difference, so this fails if equality
    // skips that flag.
    EXPECT_NE(a, ComponentConfig("System", 14, Density::STANDARD, 6, false, a.locale()));
    EXPECT_EQ(a.toString(),
              "ComponentConfig[fontFamily=System, fontSize=14.0, density=STANDARD, radius=6.0, motionEnabled=true, "
              "locale=en_US]");
}

}  // namespace
}  // namespace vesk::ui::component
