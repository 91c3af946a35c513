#include "ui/component/breadcrumb.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "ui/component/hyperlink.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Breadcrumb::Breadcrumb() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SPACING);
    row->addStretch();
    NodeExtension::of(*this).styleClass().add("vesk-breadcrumb");
    itemsWatch_ = ScopedSubscription(items_->addListener([this](const auto&) { rebuild(); }));
}

void Breadcrumb::rebuild() {
    QLayout& row = *layout();
    // The stretch at the end stays; the links and separators before it go.
    while (row.count() > 1) {
        QLayoutItem* item = row.takeAt(0);
        QWidget* widget = item->widget();
        delete item;
        widget->hide();
        widget->setParent(nullptr);
        // Later: the row may be rebuilt from a click of this very link.
        widget->deleteLater();
    }
    auto& columns = static_cast<QHBoxLayout&>(row);
    int at = 0;
    for (const Item& item : items_->items()) {
        if (at > 0) {
            auto* separator = new QLabel(QString::fromLatin1(SEPARATOR));
            NodeExtension::of(*separator).styleClass().add("label");
            columns.insertWidget(at++, separator);
        }
        auto* link = new Hyperlink(item.text);
        link->setOnAction(item.action);
        columns.insertWidget(at++, link);
    }
}

}  // namespace vesk::ui::component
