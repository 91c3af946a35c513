#pragma once

#include <QtWidgets/QWidget>

namespace vesk::testing {

// The proxy card of the proxy window: a name input with a status tag, the
// two address inputs, and a row of buttons.
[[nodiscard]] QWidget* proxyCard();

}  // namespace vesk::testing
