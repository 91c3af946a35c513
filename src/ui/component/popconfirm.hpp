#pragma once

#include <functional>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/button.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/popover.hpp"

namespace vesk::ui::component {

// A confirmation pop-over below an anchor: the question above a row of
// "Cancel" and "Confirm". Either button hides it; Confirm then runs the
// confirm action, after the hidden action has run. UI thread only.
class Popconfirm final : public Closeable {
public:
    // A null anchor is a null error; an empty action confirms nothing.
    Popconfirm(QWidget* anchor, const QString& question, std::function<void()> confirm,
               AnimationClock* clock = nullptr);
    ~Popconfirm() override = default;

    // The pop-over's: "Popover is closed", "Popover requires a window".
    void show() { popover_.show(); }
    void hide() { popover_.hide(); }
    [[nodiscard]] bool isShowing() const noexcept { return popover_.isShowing(); }
    void setOnHidden(std::function<void()> action) { popover_.setOnHidden(std::move(action)); }
    void close() override { popover_.close(); }

    [[nodiscard]] Button& confirmButton() const noexcept { return *confirm_; }
    [[nodiscard]] Button& cancelButton() const noexcept { return *cancel_; }
    [[nodiscard]] Popover& popover() noexcept { return popover_; }

private:
    Button* confirm_;
    Button* cancel_;
    Popover popover_;
};

}  // namespace vesk::ui::component
