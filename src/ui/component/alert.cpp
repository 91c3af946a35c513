/*
 * Lays out a row with the title stacked over the content, followed by the close button. Hiding
 * goes through both the widget's visibility and its managed flag, so a hidden part gives up its
 * place in the layout too. The body column keeps the title at index 0 and the content at index 1,
 * which setContent() relies on.
 */
#include "ui/component/alert.hpp"

#include <QtWidgets/QHBoxLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

QWidget& requireContent(QWidget* content) {
    if (content == nullptr) {
        throw base::MissingValueError();
    }
    return *content;
}

}  // namespace

Alert::Alert(const QString& title, QWidget* content)
    // The content is checked before any part is made.
    : closeButton_((requireContent(content), new Button(QStringLiteral("\u00d7")))), titleLabel_(new QLabel(title)),
      body_(new QWidget(this)), bodyLayout_(new QVBoxLayout(body_)) {
    QWidget& shown = *content;
    setAttribute(Qt::WA_StyledBackground);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(4);
    bodyLayout_->addWidget(titleLabel_);
    bodyLayout_->addWidget(&shown);
    content_ = &shown;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(body_, 1);
    layout->addWidget(closeButton_, 0, Qt::AlignTop);
    NodeExtension::of(*this).styleClass().add("vesk-card");
    NodeExtension::of(*titleLabel_).styleClass().add("label");
    closeButton_->setOnAction([this] { dismiss(); });
}

void Alert::dismiss() {
    setVisible(false);
    NodeExtension::of(*this).managed().set(false);
}

void Alert::setClosable(bool closable) {
    closeButton_->setVisible(closable);
    NodeExtension::of(*closeButton_).managed().set(closable);
}

void Alert::setContent(QWidget* content) {
    QWidget& shown = requireContent(content);
    if (&shown == content_) {
        return;
    }
    // Removing a widget from a layout leaves its parent unchanged, so the old content is also
    // detached; from then on the alert no longer deletes it.
    bodyLayout_->removeWidget(content_);
    content_->setParent(nullptr);
    bodyLayout_->insertWidget(1, &shown);
    content_ = &shown;
}

}  // namespace vesk::ui::component
