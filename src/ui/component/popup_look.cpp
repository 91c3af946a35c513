/*
 * Writes theme colours looked up at an owner widget into a Qt style sheet, and gives menus that
 * sheet, a clear window and a shadow. The sheet is built afresh on each opening, so it follows the
 * theme.
 */
#include "ui/component/popup_look.hpp"

#include "ui/component/failure_boundary.hpp"
#include "ui/component/popup_shadow.hpp"
#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {

QString themedPopupSheet(const QWidget& owner, const PopupParts& parts) {
    const auto surface = themedColour(owner, "-vesk-surface-raised");
    const auto border = themedColour(owner, "-vesk-divider");
    const auto text = themedColour(owner, "-vesk-text");
    const auto accent = themedColour(owner, "-vesk-primary-filled-normal-background");
    const auto onAccent = themedColour(owner, "-vesk-primary-filled-normal-foreground");
    // All five colours or none: one missing colour yields an empty sheet, not a half-themed one.
    if (!surface || !border || !text || !accent || !onAccent) {
        return {};
    }
    // HexArgb keeps the alpha channel, which a plain colour name would drop.
    const auto name = [](const QColor& colour) { return colour.name(QColor::HexArgb); };
    // The first arg() call fills %1 to %3 together and leaves %4 for the radius.
    QString sheet = QStringLiteral("%1 { background-color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px; }")
                        .arg(parts.window, name(*surface), name(*border))
                        .arg(POPUP_RADIUS);
    if (!parts.view.isEmpty()) {
        sheet += QStringLiteral(" %1 { background-color: transparent; border: none; color: %2; outline: 0; }")
                     .arg(parts.view, name(*text));
    }
    // %1 stands twice, and one argument fills both the plain and the selected rule.
    sheet += QStringLiteral(" %1 { color: %2; background-color: transparent; padding: 8px 12px; border: none;"
                            " border-radius: 4px; } %1:selected { background-color: %3; color: %4; }")
                 .arg(parts.row, name(*text), name(*accent), name(*onAccent));
    return sheet;
}

void dressMenu(QMenu& menu) {
    menu.setAttribute(Qt::WA_TranslucentBackground);
    PopupShadow::under(menu, POPUP_RADIUS);
    // The menu is also the connection's context, so the captured reference is not used after it is
    // destroyed.
    connectGuarded(&menu, &QMenu::aboutToShow, &menu, [&menu] {
        if (const QWidget* owner = menu.parentWidget()) {
            menu.setStyleSheet(
                themedPopupSheet(*owner, {QStringLiteral("QMenu"), {}, QStringLiteral("QMenu::item")}));
        }
    });
}

}  // namespace vesk::ui::component
