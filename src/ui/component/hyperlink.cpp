/*
 * Runs a link's action on a click, and clears a box of links that is about to be rebuilt.
 */
#include "ui/component/hyperlink.hpp"

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Hyperlink::Hyperlink(const QString& text) {
    setText(text);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    NodeExtension::of(*this).styleClass().add("hyperlink");
    connectGuarded(static_cast<QAbstractButton*>(this), &QAbstractButton::clicked, this, [this] { fire(); });
}

void Hyperlink::fire() {
    if (onAction_) {
        // A copy: the action may replace itself, or rebuild the row holding
        // this link.
        const auto action = onAction_;
        action();
    }
}

void discardLinks(QBoxLayout& box) {
    // Stopping at one item keeps the trailing stretch. Each item before it must hold a widget,
    // since widget() is null for a spacer. Deleting the item leaves its widget alive.
    while (box.count() > 1) {
        QLayoutItem* item = box.takeAt(0);
        QWidget* widget = item->widget();
        delete item;
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

}  // namespace vesk::ui::component
