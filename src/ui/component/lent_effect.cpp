/*
 * Lays a borrowed effect on a widget and takes it off again, through guarded pointers that turn
 * null if either object ends first.
 */
#include "ui/component/lent_effect.hpp"

namespace vesk::ui::component {

void LentEffect::lay(QWidget& widget, QGraphicsEffect* effect) {
    // Done first, so an effect lent earlier to this same widget does not count as foreign.
    remove();
    if (widget.graphicsEffect() != nullptr) {
        delete effect;
        return;
    }
    widget.setGraphicsEffect(effect);
    widget_ = &widget;
    effect_ = effect;
}

void LentEffect::remove() {
    if (widget_ != nullptr && effect_ != nullptr && widget_->graphicsEffect() == effect_) {
        // The widget deletes the effect it lets go of.
        widget_->setGraphicsEffect(nullptr);
    }
    widget_ = nullptr;
    effect_ = nullptr;
}

}  // namespace vesk::ui::component
