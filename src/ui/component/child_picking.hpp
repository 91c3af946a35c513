#pragma once

#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// Makes `widget` take mouse input only where one of its visible child widgets
// lies: a click anywhere else reaches whatever is below it, as for a layer
// that does not pick on its own bounds. Follows its children as they come,
// go, move, resize, show and hide. Set once, for the widget's life.
void pickOnChildrenOnly(QWidget& widget);

}  // namespace vesk::ui::component
