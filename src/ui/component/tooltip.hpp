#pragma once

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/theme_connection.hpp"

namespace vesk::ui::component {

class App;

// A themed tooltip on an owner widget: its text in a provider of its own
// ("vesk-popover") that follows the owner's theme and configuration while it
// shows, in a tooltip window 4 pixels below the owner, left-aligned with it.
// It shows by itself once the pointer has rested on the owner, or the owner
// has held the keyboard focus, for SHOW_DELAY; it hides when the pointer
// leaves, or the focus goes while the pointer is elsewhere. It registers with
// the window root above the owner, which closes it; the owner leaving its
// window closes it too. UI thread only, except isShowing().
class Tooltip final : public QObject, public Closeable {
public:
    static constexpr int SHOW_DELAY_MS = 500;
    // The gap between the owner's bottom edge and the tip.
    static constexpr int GAP = 4;

    // A null owner is a null error.
    Tooltip(QWidget* owner, const QString& text);
    ~Tooltip() override;

    // Shows the tip below the owner; nothing when closed, showing, or when
    // the owner is in no shown window.
    void show();
    // Hides the tip (its hidden action runs); nothing while hidden.
    void hide();
    [[nodiscard]] bool isShowing() const noexcept;
    [[nodiscard]] bool isClosed() const noexcept { return closed_; }

    // Run after every hide of a shown tip, whatever hid it. Empty removes it.
    void setOnHidden(std::function<void()> action) { onHidden_ = std::move(action); }

    // Hides the tip, stops watching the owner and leaves the window root.
    // Idempotent.
    void close() override;

    // The delay running for the pointer or the focus.
    [[nodiscard]] const QTimer& delay() const noexcept { return delay_; }
    [[nodiscard]] ConfigProvider& root() const noexcept { return *root_; }
    // The tooltip window itself.
    [[nodiscard]] QWidget& tip() const noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Window;

    void attachOwner();
    void delayed();
    void hidden();

    QPointer<QWidget> owner_;
    std::unique_ptr<Window> tip_;
    ConfigProvider* root_;
    ThemeConnection theme_;
    QTimer delay_;
    ScopedSubscription sceneWatch_;
    QPointer<App> app_;
    std::function<void()> onHidden_;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
