#pragma once

#include <functional>
#include <memory>

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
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

// The library's floating panel: content shown in a pop-up window of its own
// just below an owner widget (above it when the screen has no room below),
// hidden again by a click outside it or Escape. The content sits in a
// provider of its own ("vesk-popover") that follows the owner's theme and
// configuration while the panel shows; it fades in while sliding 8 px
// towards its place. An owner that leaves its window closes the panel for
// good. The pop-up, provider, theme connection and motion are built once
// and reused for every showing. UI thread only.
class Popover final : public Closeable {
public:
    // The gap between the owner's bottom edge and the panel.
    static constexpr int GAP = 4;
    // The space inside the panel's border, as a card's.
    static constexpr int PADDING = 16;
    // The panel's corners, as the stylesheet rounds them.
    static constexpr double PANEL_RADIUS = 8;
    // The drop shadow under the panel: SHADOW_BLUR pixels of fading black
    // with SHADOW_OPACITY at the panel, SHADOW_OFFSET lower than the panel.
    // It lies in the window's clear margin (SHADOW), outside the panel,
    // which stays where the placement puts it.
    static constexpr int SHADOW_BLUR = 12;
    static constexpr int SHADOW_OFFSET = 4;
    static constexpr double SHADOW_OPACITY = 0.12;
    static constexpr QMargins SHADOW{SHADOW_BLUR, SHADOW_BLUR - SHADOW_OFFSET, SHADOW_BLUR, SHADOW_BLUR + SHADOW_OFFSET};
    // Where the panel's entrance starts, relative to its place.
    static constexpr QPoint ENTER_OFFSET{0, -8};

    // A null owner is a null error. OWNED content is closed with the panel;
    // EXTERNAL content is handed back to its owner. Without a clock the
    // entrance runs in real time.
    Popover(QWidget* owner, QWidget* content, ContentOwnership ownership = ContentOwnership::OWNED,
            AnimationClock* clock = nullptr);
    ~Popover() override;

    // Opens the panel below the owner; nothing while it shows. Closed: "Popover
    // is closed"; an owner in no window: "Popover requires a window". A
    // failure while opening hides it again and propagates.
    void show();
    // Hides the panel (its hidden action runs); nothing while hidden.
    void hide();
    [[nodiscard]] bool isShowing() const noexcept;
    [[nodiscard]] bool isClosed() const noexcept { return end_.isClosed(); }

    // Run after every hide, whatever hid the panel: hide(), a click outside,
    // Escape, or the owner's window going away. Empty removes it.
    void setOnHidden(std::function<void()> action) { end_.setOnHidden(std::move(action)); }

    // Hides the panel, stops its motion and closes its provider (which closes
    // OWNED content). Idempotent.
    void close() override;

    [[nodiscard]] QWidget* owner() const noexcept { return owner_; }
    [[nodiscard]] ConfigProvider& provider() const noexcept { return *provider_; }
    // The pop-up window itself: the panel and its shadow's margin around it.
    [[nodiscard]] QWidget& popup() const noexcept;

    // Where a panel of `size` goes below an owner whose global bounds are
    // `owner`: its left edge at the owner's, GAP below its bottom; GAP above
    // its top instead when it would stick out below `screen` and fits above;
    // then moved back inside `screen` where it still sticks out.
    [[nodiscard]] static QPoint placement(const QRect& owner, const QSize& size, const QRect& screen);

private:
    class Window;

    void hidden();
    void disconnect();

    QPointer<QWidget> owner_;
    std::unique_ptr<Window> window_;
    ConfigProvider* provider_;
    ThemeConnection theme_;
    Motion motion_;
    ScopedSubscription ownerWatch_;
    PopupEnd end_;
};

}  // namespace vesk::ui::component
