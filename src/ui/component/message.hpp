#pragma once

#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

class App;

// The toast host of an App: a column of toasts 8 pixels apart, centred at the
// top of the window, as large as its toasts, letting clicks beside them
// through to the content.
class Message final : public Guarded<QWidget> {
public:
    explicit Message(App& app);

    [[nodiscard]] App& app() const noexcept { return app_; }

private:
    App& app_;
};

}  // namespace vesk::ui::component
