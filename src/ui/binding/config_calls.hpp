#pragma once

#include <memory>
#include <optional>

#include "jvm/host_string.hpp"
#include "jvm/object.hpp"
#include "ui/binding/host_record.hpp"
#include "ui/component/component_config.hpp"

// The configuration of a component scope as the binding table's entries take
// and hand it out: `ComponentConfig` and its locale are host records.
namespace vesk::ui::binding {

// A configuration of host values. The configuration's own checks reach the
// caller in their order; none for the family is the empty family, which it
// refuses as any; a missing density is an argument error, a missing locale a
// null error.
[[nodiscard]] std::shared_ptr<HostConfig> componentConfig(const std::shared_ptr<jvm::String>& fontFamily,
                                                          double fontSize, const jvm::Ref& density, double radius,
                                                          bool motionEnabled,
                                                          const std::shared_ptr<HostLocale>& locale);

// A provider's configuration: none inherits.
[[nodiscard]] inline std::optional<component::ComponentConfig> configOf(const std::shared_ptr<HostConfig>& config) {
    return config ? std::optional(config->value()) : std::nullopt;
}

}  // namespace vesk::ui::binding
