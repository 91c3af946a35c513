#pragma once

#include <QtCore/QString>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// Where the look of a pop-up Qt shows itself goes: the pop-up window's class,
// the class of the view inside it that shows the rows (empty when the window
// shows them itself, as a menu does) and the rows' sub-control.
struct PopupParts {
    QString window;
    QString view;
    QString row;
};

// The pop-up lists' look in the theme standing at `owner`, as a Qt style
// sheet: the raised surface inside a divider border with POPUP_RADIUS
// corners, rows padded as list rows, the row under the pointer in the
// accent colours, no focus outline on the current row. Empty (Qt's own
// look) outside a theme.
[[nodiscard]] QString themedPopupSheet(const QWidget& owner, const PopupParts& parts);

// Dresses `menu`, a pop-up of its parent widget (a context menu, a menu bar's
// drop-down), in the pop-up look: clear outside its rounded corners, the
// pop-over's shadow under it, and the themed sheet as the theme stands at the
// parent each time the menu opens.
void dressMenu(QMenu& menu);

}  // namespace vesk::ui::component
