/*
 * Answers by resolving the configuration for the widget at each call, not by storing the setting.
 */
#include "ui/component/motion_setting.hpp"

#include "ui/component/configuration_connection.hpp"

namespace vesk::ui::component {

bool motionEnabledFor(const QWidget& node) { return ConfigurationConnection::resolve(&node).motionEnabled(); }

}  // namespace vesk::ui::component
