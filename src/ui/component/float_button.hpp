#pragma once

#include <initializer_list>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/button.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

// A button ("vesk-float-button") that floats over a stack pane's content in
// its bottom right corner, MARGIN pixels from its edges.
class FloatButton final : public Button {
public:
    static constexpr double MARGIN = 16;

    explicit FloatButton(const QString& text = {});

    // Puts the button on top of `host`. A button that already has a parent
    // fails with "Float button already has a parent" and nothing changes; a
    // null host is a null error.
    FloatButton& attachTo(StackPane* host);

    // Float buttons in a column, floating together like one.
    class Group final : public Guarded<QWidget> {
    public:
        static constexpr int SPACING = 8;

        explicit Group(std::initializer_list<FloatButton*> buttons);
        // As FloatButton::attachTo, with "Float button group already has a
        // parent".
        Group& attachTo(StackPane* host);
    };
};

}  // namespace vesk::ui::component
