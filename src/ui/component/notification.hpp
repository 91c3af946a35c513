#pragma once

#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

class App;

// The notification-card host of an App: a column of cards 8 pixels apart, at
// most 320 pixels wide, at the top right of the window, letting clicks beside
// them through to the content.
class Notification final : public Guarded<QWidget> {
public:
    explicit Notification(App& app);

    [[nodiscard]] App& app() const noexcept { return app_; }

private:
    App& app_;
};

}  // namespace vesk::ui::component
