#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QtCore/QLocale>

namespace vesk::ui::component {

// How the components of a scope look and behave: font, density, corner
// radius, whether they animate, and the locale of dates and numbers. An
// immutable value; a provider holds one for its subtree (or none to inherit).
//
// Required components cannot be absent here (they are values); the binding
// layer refuses an absent one before it gets this far.
class ComponentConfig final {
public:
    // The spacing scale of controls, in ordinal order.
    enum class Density { COMPACT, STANDARD, SPACIOUS };

    [[nodiscard]] static double scale(Density density) noexcept;
    [[nodiscard]] static std::string_view name(Density density) noexcept;

    // Fails with the argument errors "Font family must be a nonempty CSS
    // string", "Font size must be positive and finite" and "Radius must be
    // nonnegative and finite", checked in that order.
    ComponentConfig(std::string fontFamily, double fontSize, Density density, double radius, bool motionEnabled,
                    QLocale locale);

    // System, 14 px, standard density, radius 6, motion on, and the default
    // locale as it is at the call.
    [[nodiscard]] static ComponentConfig defaults();

    [[nodiscard]] const std::string& fontFamily() const noexcept { return fontFamily_; }
    [[nodiscard]] double fontSize() const noexcept { return fontSize_; }
    [[nodiscard]] Density density() const noexcept { return density_; }
    [[nodiscard]] double radius() const noexcept { return radius_; }
    [[nodiscard]] bool motionEnabled() const noexcept { return motionEnabled_; }
    [[nodiscard]] const QLocale& locale() const noexcept { return locale_; }

    // The inline font style: "-fx-font-family: \"System\";-fx-font-size: 14.0px;".
    // The family is always written inside double quotes with backslashes and
    // quotes escaped (control characters are refused at construction), so no
    // family can end the declaration or add one.
    [[nodiscard]] std::string toCss() const;

    // The generated stylesheet that sizes and rounds the standard controls,
    // cards, pop-overs and message toasts: one line.
    [[nodiscard]] std::string stylesheet() const;

    // Equal when all six components are; the doubles by their bit patterns,
    // so 0.0 and -0.0 differ.
    [[nodiscard]] bool operator==(const ComponentConfig& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "ComponentConfig[fontFamily=System, fontSize=14.0, ...]", for diagnostics.
    [[nodiscard]] std::string toString() const;

private:
    std::string fontFamily_;
    double fontSize_;
    Density density_;
    double radius_;
    bool motionEnabled_;
    QLocale locale_;
};

}  // namespace vesk::ui::component
