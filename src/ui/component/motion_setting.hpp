#pragma once

#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// Whether motion is on for `node`: the motion setting of its effective
// configuration. The motion setting of the components that follow it.
[[nodiscard]] bool motionEnabledFor(const QWidget& node);

}  // namespace vesk::ui::component
