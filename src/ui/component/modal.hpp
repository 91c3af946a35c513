#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/content_ownership.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/popup_end.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/theme_connection.hpp"

namespace vesk::ui::component {

// The library's modal dialog: a window-modal dialog of the owner's window
// whose content sits in a provider of its own ("vesk-card") that follows the
// owner's theme and configuration while it shows. Escape (or the title bar's
// close button) hides it and gives the focus back to the widget that had it.
// The dialog belongs to the window it was first shown for; the owner leaving
// every window closes it for good. UI thread only, except isShowing().
class Modal final : public Closeable {
public:
    // The space inside the dialog's border, as a card's.
    static constexpr int PADDING = 16;
    // Where the entrance starts, relative to the dialog's place.
    static constexpr QPoint ENTER_OFFSET{0, 18};

    // A null owner is a null error. OWNED content is closed with the dialog;
    // EXTERNAL content is handed back to its owner. Without a clock the
    // entrance runs in real time.
    Modal(QWidget* owner, const std::optional<QString>& title, QWidget* content,
          ContentOwnership ownership = ContentOwnership::OWNED, AnimationClock* clock = nullptr);
    ~Modal() override;

    // Opens the dialog; nothing while it shows. Closed: "Modal is closed"; an
    // owner in no window: "Modal requires a window"; an owner now in another
    // window than the first showing's: "Create a new modal after moving to
    // another window". A failure while opening hides it again and propagates.
    void show();
    // Hides the dialog (its hidden action runs); nothing while hidden.
    void hide();
    [[nodiscard]] bool isShowing() const noexcept;
    [[nodiscard]] bool isClosed() const noexcept { return end_.isClosed(); }

    // Run after every hide of a shown dialog, whatever hid it. Empty removes it.
    void setOnHidden(std::function<void()> action) { end_.setOnHidden(std::move(action)); }

    // Hides the dialog, stops its motion and closes its provider. Idempotent.
    void close() override;

    [[nodiscard]] ConfigProvider& root() const noexcept { return *root_; }
    // The dialog window itself.
    [[nodiscard]] QWidget& dialog() const noexcept;

private:
    class Dialog;

    void hidden();
    void disconnect();

    QPointer<QWidget> owner_;
    std::unique_ptr<Dialog> dialog_;
    ConfigProvider* root_;
    ThemeConnection theme_;
    Motion motion_;
    ScopedSubscription ownerWatch_;
    QPointer<QWidget> previousFocus_;
    QPointer<QWidget> ownerWindow_;
    bool ownerAssigned_ = false;
    PopupEnd end_;
};

}  // namespace vesk::ui::component
