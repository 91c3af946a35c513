#pragma once

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace vesk::ui::component::testing {

// A widget (owned by the window) in a shown, active window beside a second
// field, so that a test can give the widget the focus and take it away.
template <typename Widget>
struct FocusWindow {
    explicit FocusWindow(Widget* shown) : widget(shown) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(widget);
        column->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        widget->setFocus();
    }

    QWidget window;
    Widget* widget;
    QLineEdit* other = new QLineEdit;
};

}  // namespace vesk::ui::component::testing
