/*
 * Keeps a row of links in step with an item list: any change of the list discards the links and
 * builds them again from the items in order.
 */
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
    // Takes the spare width, so links inserted ahead of it sit packed at the start.
    row->addStretch();
    NodeExtension::of(*this).styleClass().add("vesk-breadcrumb");
    itemsWatch_ = ScopedSubscription(items_->addListener([this](const auto&) { rebuild(); }));
}

void Breadcrumb::rebuild() {
    auto& row = static_cast<QHBoxLayout&>(*layout());
    discardLinks(row);
    // Counts widgets, separators included: three items put links at 0, 2 and 4.
    int at = 0;
    for (const Item& item : items_->items()) {
        if (at > 0) {
            auto* separator = new QLabel(QString::fromLatin1(SEPARATOR));
            NodeExtension::of(*separator).styleClass().add("label");
            row.insertWidget(at++, separator);
        }
        auto* link = new Hyperlink(item.text);
        link->setOnAction(item.action);
        row.insertWidget(at++, link);
    }
}

}  // namespace vesk::ui::component
