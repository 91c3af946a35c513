#include "ui/component/triggered_popover.hpp"

#include "ui/component/content_ownership.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

TriggeredPopover::TriggeredPopover(QWidget& control, QAbstractButton& trigger, QWidget& panel)
    : trigger_(trigger),
      popover_(std::make_unique<Popover>(&trigger, &panel, ContentOwnership::EXTERNAL)) {
    connectGuarded(&trigger, &QAbstractButton::clicked, &control, [this] { pressed(); });
    sceneListener_ = ScopedSubscription(
        NodeExtension::of(control).scene().window().addListener([this](QWidget*, QWidget* window) {
            if (window == nullptr) {
                popover_->close();
            }
        }));
}

TriggeredPopover::~TriggeredPopover() = default;

void TriggeredPopover::pressed() {
    if (popover_->isShowing()) {
        popover_->hide();
    } else {
        // The whole panel, border and padding included, is at least as wide
        // as the trigger; wider content makes it wider.
        popover_->provider().setMinimumWidth(trigger_.width());
        popover_->show();
    }
}

}  // namespace vesk::ui::component
