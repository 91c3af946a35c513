/*
 * Builds a small label with an optional close button, whose visibility follows the closable
 * property. A click on the button runs the close request, which first offers an event to the
 * widget and its ancestors, then calls the close action.
 */
#include "ui/component/tag.hpp"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Tag::Tag(const QString& text) : closeButton_(new QPushButton(QStringLiteral("\u00d7"), this)), label_(new QLabel(text, this)) {
    setAttribute(Qt::WA_StyledBackground);
    NodeExtension::of(*this).styleClass().add("vesk-tag");
    NodeExtension::of(*label_).styleClass().add("label");
    NodeExtension::of(*closeButton_).styleClass().add("button");
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(label_, 0, Qt::AlignCenter);
    layout->addWidget(closeButton_, 0, Qt::AlignCenter);
    // Hidden widgets take no space in a Qt layout: visible and managed at once.
    closeButton_->setVisible(false);
    closable_.addListener([this](bool, bool closable) {
        closeButton_->setVisible(closable);
        NodeExtension::of(*closeButton_).managed().set(closable);
    });
    NodeExtension::of(*closeButton_).managed().set(false);
    connectGuarded(closeButton_, &QPushButton::clicked, this, [this] { requestClose(); });
}

// The event climbs from the tag through its parents until one accepts it; acceptance ends the
// climb but does not hold back the close action.
void Tag::requestClose() {
    CloseEvent event;
    for (QWidget* target = this; target != nullptr; target = target->parentWidget()) {
        // Qt events start out accepted, so without this reset the first target would end the loop
        // without handling anything.
        event.ignore();
        QCoreApplication::sendEvent(target, &event);
        if (event.isAccepted()) {
            break;
        }
    }
    if (closeAction_) {
        // The copy keeps the callable alive if the action replaces closeAction_ or deletes the tag
        // while running.
        const auto action = closeAction_;
        action();
    }
}

}  // namespace vesk::ui::component
