#pragma once

#include <functional>

#include <QtCore/QString>
#include <QtWidgets/QPushButton>

#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The library's push button ("button", "vesk-button"). While "loading" it
// shows the pseudo-class "loading" and does not fire; pressed (armed) it
// shrinks to 97 %. close() releases its animation; it stays a working button.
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

private:
    void armed(bool armed);

    Motion motion_{this};
    Property<bool> loading_{this, "loading", false};
    std::function<void()> onAction_;
};

}  // namespace vesk::ui::component
