/*
 * Runs the hidden action and restores keyboard focus.
 */
#include "ui/component/popup_end.hpp"

#include <utility>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

void PopupEnd::hidden() const {
    if (onHidden_) {
        // A copy: the action may replace itself.
        const auto action = onHidden_;
        action();
    }
}

void PopupEnd::returnFocus(QPointer<QWidget>& focus) {
    // The exchange empties the caller's pointer before focus moves, so one stored widget gets
    // focus back at most once.
    if (QWidget* const widget = std::exchange(focus, nullptr);
        widget != nullptr && NodeExtension::of(*widget).scene().window().get() != nullptr) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vesk::ui::component
