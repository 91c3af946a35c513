/*
 * Builds a component configuration from host values and wraps it as a host record.
 */
#include "ui/binding/config_calls.hpp"

#include <string>

#include "ui/binding/ui_classes.hpp"

namespace vesk::ui::binding {

std::shared_ptr<HostConfig> componentConfig(const std::shared_ptr<jvm::String>& fontFamily, const double fontSize,
                                            const jvm::Ref& density, const double radius, const bool motionEnabled,
                                            const std::shared_ptr<HostLocale>& locale) {
    // Read before the locale, so if both are missing the density's argument error is raised. The
    // configuration's own checks run only after both are present.
    const auto scale = settingOf<component::ComponentConfig::Density>(density, "The density");
    const QLocale& language = requiredRecord(locale);
    return hostConfig(component::ComponentConfig(fontFamily ? fontFamily->toString() : std::string(), fontSize, scale,
                                                 radius, motionEnabled, language));
}

}  // namespace vesk::ui::binding
