/*
 * Turns Qt's button signals into a guarded action, a press animation and a dimmed loading look.
 * Clicks reach fire(), which decides whether the action runs, while press and release only drive
 * the scale. Dimming depends on the loading flag and on the theme scopes above, so changes of
 * either lead to dim().
 */
#include "ui/component/button.hpp"

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Button::Button(const QString& text) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    NodeExtension& extension = NodeExtension::of(*this);
    extension.styleClass().addAll({"button", "vesk-button"});
    connectGuarded(static_cast<QAbstractButton*>(this), &QAbstractButton::pressed, this, [this] { armed(true); });
    connectGuarded(static_cast<QAbstractButton*>(this), &QAbstractButton::released, this, [this] { armed(false); });
    connectGuarded(static_cast<QAbstractButton*>(this), &QAbstractButton::clicked, this, [this] { fire(); });
    loading_.addListener([this, &extension](bool, bool loading) {
        extension.pseudoClassStateChanged("loading", loading);
        dim();
    });
    // A move to another parent can change which scope roots lie above, so the watches are made
    // anew.
    moves_ = ScopedSubscription(extension.scene().addAncestorListener([this] { watchScopes(); }));
    watchScopes();
}

void Button::watchScopes() {
    // Without this, scopes the button has left would go on calling dim().
    scopeWatches_.clear();
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        NodeExtension* scope = NodeExtension::find(*ancestor);
        if (scope != nullptr && scope->styleClass().contains("vesk-root")) {
            scopeWatches_.emplace_back(scope->addPseudoClassListener([this] { dim(); }));
        }
    }
    dim();
}

void Button::dim() {
    NodeExtension::of(*this).opacity().set(loading_.get() && NodeExtension::isThemed(*this) ? LOADING_OPACITY : 1.0);
}

void Button::fire() {
    // Loading does not disable the Qt button, so clicks still arrive and are dropped here.
    if (loading_.get() || !isEnabled()) {
        return;
    }
    if (onAction_) {
        // A copy: the action may replace itself.
        const auto action = onAction_;
        action();
    }
}

void Button::armed(bool armed) {
    NodeExtension& extension = NodeExtension::of(*this);
    const double target = armed ? PRESSED_SCALE : 1.0;
    // Both axes get the same target, so the button keeps its proportions while it shrinks.
    motion_.animate(Motion::DURATION_FAST, {{&extension.scaleX(), target}, {&extension.scaleY(), target}});
}

}  // namespace vesk::ui::component
