#pragma once

#include <memory>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "ui/component/popover.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// The pop-over of a control that drops its panel from a trigger button:
// pressing the trigger shows the panel (at least as wide as the trigger)
// when hidden and hides it when showing; the control leaving its window
// closes the pop-over for good. The panel stays the control's (it is held
// EXTERNAL), so the control can keep using it after the pop-over closed.
class TriggeredPopover final {
public:
    TriggeredPopover(QWidget& control, QAbstractButton& trigger, QWidget& panel);
    TriggeredPopover(const TriggeredPopover&) = delete;
    TriggeredPopover& operator=(const TriggeredPopover&) = delete;
    ~TriggeredPopover();

    [[nodiscard]] Popover& popover() const noexcept { return *popover_; }

private:
    void pressed();

    QAbstractButton& trigger_;
    std::unique_ptr<Popover> popover_;
    ScopedSubscription sceneListener_;
};

}  // namespace vesk::ui::component
