#pragma once

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// What an indicator shows inside its box.
enum class IndicatorMark { NONE, CHECK, DASH, DOT };

// Paints a check box's box or a radio's circle in `box` in the theme's
// colours: Qt style sheets cannot draw the marks without images, so the
// controls paint them over Qt's own. Nothing happens, and false is returned,
// when `control` is in no themed scope or the theme lacks the colours.
bool paintThemedIndicator(QWidget& control, const QRect& box, bool round, bool selected, IndicatorMark mark);

}  // namespace vesk::ui::component
