/*
 * Arranges up to three widgets in a vertical box and swaps them in place. The setters lead to
 * fill(), which detaches the slot's previous widget and then has relayout() rebuild the box from
 * all three slots. The slots are QPointers, so a widget deleted elsewhere reads as null and is
 * passed over at the next relayout.
 */
#include "ui/component/card.hpp"

#include <QtWidgets/QVBoxLayout>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Card::Card(const QString& title, QWidget* content) : titleLabel_(new QLabel(title, this)) {
    setAttribute(Qt::WA_StyledBackground);
    NodeExtension::of(*this).styleClass().add("vesk-card");
    NodeExtension::of(*titleLabel_).styleClass().addAll({"label", "vesk-card-title"});
    titleLabel_->hide();
    // The layout has to exist before applyTopSlot() and setCenter(): filling a slot ends in
    // relayout(), which uses layout() without a check.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    applyTopSlot();
    setCenter(content);
}

void Card::setTitle(const QString& title) {
    titleLabel_->setText(title);
    applyTopSlot();
}

void Card::setHeader(QWidget* header) {
    header_ = header;
    applyTopSlot();
}

void Card::setCenter(QWidget* content) { fill(center_, content); }

void Card::setBottom(QWidget* footer) { fill(bottom_, footer); }

void Card::applyTopSlot() {
    if (header_) {
        fill(top_, header_);
    } else if (titleLabel_->text().trimmed().isEmpty()) {
        fill(top_, nullptr);
    } else {
        fill(top_, titleLabel_);
    }
}

void Card::fill(QPointer<QWidget>& slot, QWidget* node) {
    if (slot == node) {
        return;
    }
    if (QWidget* old = slot) {
        layout()->removeWidget(old);
        // The title line stays the card's own; other nodes leave it.
        if (old == titleLabel_) {
            old->hide();
        } else {
            old->setParent(nullptr);
        }
    }
    slot = node;
    relayout();
}

void Card::relayout() {
    auto* box = static_cast<QVBoxLayout*>(layout());
    // Every node is taken out first and added again in slot order, so a footer set before the
    // content still ends up below it.
    for (QWidget* node : {top_.data(), center_.data(), bottom_.data()}) {
        if (node != nullptr) {
            box->removeWidget(node);
        }
    }
    if (top_) {
        box->addWidget(top_);
        top_->show();
    }
    if (center_) {
        box->addWidget(center_, 1);
        center_->show();
    }
    if (bottom_) {
        box->addWidget(bottom_);
        bottom_->show();
    }
}

}  // namespace vesk::ui::component
