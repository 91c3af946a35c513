/*
 * Floats a button, or a column of buttons, over a stack pane. Both kinds go through one attach
 * routine and differ only in the error text.
 */
#include "ui/component/float_button.hpp"

#include <string>

#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/insets.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// The parent is tested before the host, so a widget that is already attached reports the state
// error even when the host is null. Both tests precede the first change.
void attach(QWidget& floating, StackPane* host, const char* alreadyAttached) {
    if (floating.parentWidget() != nullptr) {
        throw base::StateError(std::string(alreadyAttached));
    }
    if (host == nullptr) {
        throw base::MissingValueError();
    }
    host->insertChild(floating);
    StackPane::setAlignment(floating, Qt::AlignBottom | Qt::AlignRight);
    NodeExtension::of(floating).margin().set(Insets::uniform(FloatButton::MARGIN));
    floating.show();
}

}  // namespace

FloatButton::FloatButton(const QString& text) : Button(text) {
    NodeExtension::of(*this).styleClass().add("vesk-float-button");
}

FloatButton& FloatButton::attachTo(StackPane* host) {
    attach(*this, host, "Float button already has a parent");
    return *this;
}

FloatButton::Group::Group(std::initializer_list<FloatButton*> buttons) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SPACING);
    for (FloatButton* button : buttons) {
        // The layout makes the group the button's parent, so the group deletes it and a later
        // attachTo on that button fails.
        column->addWidget(button);
    }
}

FloatButton::Group& FloatButton::Group::attachTo(StackPane* host) {
    attach(*this, host, "Float button group already has a parent");
    return *this;
}

}  // namespace vesk::ui::component
