#pragma once

#include <functional>
#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QPushButton>

#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// The library's push button ("button", "vesk-button"). While "loading" it
// shows the pseudo-class "loading" and does not fire; pressed (armed) it
// shrinks to 97 %. Loading inside a themed scope it is dimmed to
// LOADING_OPACITY (drawn through its extension's opacity, which Qt style
// sheets cannot carry). close() releases its animation; it stays a working
// button.
class Button : public Guarded<QPushButton>, public Closeable {
public:
    explicit Button(const QString& text = {});

    [[nodiscard]] Property<bool>& loadingProperty() noexcept { return loading_; }
    [[nodiscard]] bool isLoading() const noexcept { return loading_.get(); }
    void setLoading(bool loading) { loading_.set(loading); }

    // The action run when the button fires; an empty one removes it.
    void setOnAction(std::function<void()> action) { onAction_ = std::move(action); }
    // Runs the action, unless the button is loading or disabled. Clicks and
    // the keyboard go through here.
    void fire();

    void close() override { motion_.close(); }

    static constexpr double PRESSED_SCALE = 0.97;
    static constexpr double LOADING_OPACITY = 0.65;

private:
    void armed(bool armed);
    // Listens to the pseudo-classes of the scope roots above, then dims.
    void watchScopes();
    void dim();

    Motion motion_{this};
    Property<bool> loading_{this, "loading", false};
    std::function<void()> onAction_;
    std::vector<ScopedSubscription> scopeWatches_;
    ScopedSubscription moves_;
};

}  // namespace vesk::ui::component
