/*
 * Checks a set of look settings once, at construction, and turns them into CSS text. The text
 * builders rely on those checks: toCss only has to escape quotes and backslashes, and stylesheet
 * can compute with finite numbers. Equality and the hash go through the same six fields, so equal
 * settings also hash alike and can be compared to tell whether generated CSS is out of date.
 */
#include "ui/component/component_config.hpp"

#include <bit>
#include <cmath>
#include <utility>

#include <QtCore/QHashFunctions>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/host_numbers.hpp"
#include "base/text.hpp"

namespace vesk::ui::component {
namespace {

// A family is written into CSS as a quoted string: it must hold something
// besides white space and no control character (U+0000..U+001F,
// U+007F..U+009F), which would end the string.
bool isCssString(std::string_view family) {
    // The encoding is checked first, so the decoding below meets only well-formed text.
    if (!base::isValidUtf8(family) || base::isBlank(family)) {
        return false;
    }
    // decodeUtf8 moves offset on, so the loop has no step of its own. Whole code points are tested
    // because bytes would mislead: "Å" is 0xC3 0x85, and 0x85 alone would look like a control
    // character.
    for (std::size_t offset = 0; offset < family.size();) {
        const char32_t codePoint = base::decodeUtf8(family, offset);
        if (codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            return false;
        }
    }
    return true;
}

std::string px(double value) { return base::doubleText(value) + "px"; }

}  // namespace

double ComponentConfig::scale(Density density) noexcept {
    switch (density) {
        case Density::COMPACT:
            return 0.85;
        case Density::STANDARD:
            return 1.0;
        case Density::SPACIOUS:
            return 1.15;
    }
    // Reached only by a number cast to Density that matches no enumerator; it counts as standard,
    // as it does in name().
    return 1.0;
}

std::string_view ComponentConfig::name(Density density) noexcept {
    switch (density) {
        case Density::COMPACT:
            return "COMPACT";
        case Density::STANDARD:
            return "STANDARD";
        case Density::SPACIOUS:
            return "SPACIOUS";
    }
    return "STANDARD";
}

ComponentConfig::ComponentConfig(std::string fontFamily, double fontSize, Density density, double radius,
                                 bool motionEnabled, QLocale locale)
    : fontFamily_(std::move(fontFamily)),
      fontSize_(fontSize),
      density_(density),
      radius_(radius),
      motionEnabled_(motionEnabled),
      locale_(std::move(locale)) {
    // The member is tested, not the parameter, which has already been moved from.
    if (!isCssString(fontFamily_)) {
        throw base::ArgumentError(std::string("Font family must be a nonempty CSS string"));
    }
    // The finite test is needed besides the comparison: NaN <= 0 is false, so NaN would otherwise
    // pass.
    if (!std::isfinite(fontSize_) || fontSize_ <= 0) {
        throw base::ArgumentError(std::string("Font size must be positive and finite"));
    }
    // Zero is allowed and gives square corners on the controls.
    if (!std::isfinite(radius_) || radius_ < 0) {
        throw base::ArgumentError(std::string("Radius must be nonnegative and finite"));
    }
}

ComponentConfig ComponentConfig::defaults() { return {"System", 14.0, Density::STANDARD, 6.0, true, QLocale()}; }

std::string ComponentConfig::toCss() const {
    std::string escaped;
    escaped.reserve(fontFamily_.size());
    for (const char c : fontFamily_) {
        // Going byte by byte is enough, since every byte of a multi-byte UTF-8 character is 0x80
        // or above and cannot equal either mark. A family A"B is written as A\"B.
        if (c == '\\' || c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return "-fx-font-family: \"" + escaped + "\";-fx-font-size: " + px(fontSize_) + ";";
}

std::string ComponentConfig::stylesheet() const {
    const double s = scale(density_);
    // Height grows with both density and font size: standard density gives 32 at 14 px and 48 at
    // 21 px, compact about 27.2 at 14 px. The paddings below follow density alone; for standard,
    // unit is 8 and p1 to p4 are 4, 14, 10 and 24.
    const double height = ((s * 32) * fontSize_) / 14;
    const double unit = s * 8;
    const double p1 = unit / 2;
    const double p2 = unit * 1.75;
    const double p3 = unit * 1.25;
    const double p4 = unit * 3;
    const double r = radius_;
    // Cards, pop-overs and messages are rounded 2 px more than controls, so radius 6 gives them 8.
    const double r2 = radius_ + 2;
    // Minimum, preferred and maximum height get the same number, which fixes the height of these
    // controls whatever room the layout offers.
    return ".button, .toggle-button, .menu-button, .choice-box, .text-field, .combo-box-base, .spinner "
           "{-fx-background-radius: " +
           px(r) + "; -fx-border-radius: " + px(r) + ";-fx-min-height: " + px(height) +
           "; -fx-pref-height: " + px(height) + "; -fx-max-height: " + px(height) +
           "; }.button, .toggle-button, .menu-button { -fx-padding: " + px(p1) + " " + px(p2) +
           "; }.text-field { -fx-padding: " + px(p1) + " " + px(p3) +
           "; }.text-area, .text-area .content { -fx-background-radius: " + px(r) +
           "; -fx-border-radius: " + px(r) +
           "; }.vesk-card, .vesk-popover, .vesk-message { -fx-background-radius: " + px(r2) +
           "; -fx-border-radius: " + px(r2) + "; -fx-padding: " + px(p4) + "; }";
}

bool ComponentConfig::operator==(const ComponentConfig& other) const noexcept {
    return fontFamily_ == other.fontFamily_ &&
           std::bit_cast<std::uint64_t>(fontSize_) == std::bit_cast<std::uint64_t>(other.fontSize_) &&
           density_ == other.density_ &&
           std::bit_cast<std::uint64_t>(radius_) == std::bit_cast<std::uint64_t>(other.radius_) &&
           motionEnabled_ == other.motionEnabled_ && locale_ == other.locale_;
}

// A field added to operator== may be left out here, but one hashed here must also be compared
// there, or equal values could get different hashes.
std::int32_t ComponentConfig::hashCode() const noexcept {
    std::int32_t hash = base::stringHash(std::string_view(fontFamily_));
    hash = base::hashCombine(hash, base::hashOf(fontSize_));
    hash = base::hashCombine(hash, static_cast<std::int32_t>(density_));
    hash = base::hashCombine(hash, base::hashOf(radius_));
    hash = base::hashCombine(hash, base::hashOf(motionEnabled_));
    return base::hashCombine(hash, static_cast<std::int32_t>(qHash(locale_)));
}

std::string ComponentConfig::toString() const {
    // The family is printed as it is, without the escaping of toCss, so this text is not fit for
    // use as CSS.
    return "ComponentConfig[fontFamily=" + fontFamily_ + ", fontSize=" + base::doubleText(fontSize_) +
           ", density=" + std::string(name(density_)) + ", radius=" + base::doubleText(radius_) +
           ", motionEnabled=" + (motionEnabled_ ? "true" : "false") + ", locale=" + locale_.name().toStdString() +
           "]";
}

}  // namespace vesk::ui::component
