#pragma once

#include <functional>
#include <memory>

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/application_filter.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/content_ownership.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/popup_end.hpp"
#include "ui/component/side.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/theme_connection.hpp"

namespace vesk::ui::component {

// A panel that slides in from one side of a window over a scrim, in the
// overlay layer of the nearest overlay host above its anchor (the place in
// the tree it belongs to, whose theme and configuration it takes). While it
// shows, Tab and Shift+Tab cycle through the panel's focusable widgets,
// Escape or a click on the scrim hides it, and on hiding the focus returns to
// where it was. The anchor leaving its window closes it for good; the window
// hiding hides it. UI thread only.
class Drawer final : public Closeable {
public:
    static constexpr int MAX_WIDTH = 360;
    // The space inside the panel's border, as a card's.
    static constexpr int PADDING = 16;

    // Null anchor or content: null error. Nothing shows yet. Without a clock
    // the entrance runs in real time.
    Drawer(QWidget* anchor, QWidget* content, Side side, ContentOwnership ownership = ContentOwnership::EXTERNAL,
           AnimationClock* clock = nullptr);
    ~Drawer() override;

    // Shows the scrim on top of the host's overlay layer, slides the panel in
    // and focuses its first focusable widget (else the scrim); nothing while
    // showing. Closed: "Drawer is closed"; no overlay host above the anchor:
    // "Drawer requires an OverlayHost ancestor"; the anchor not in a shown
    // window: "Drawer requires a visible window". A failure after that hides
    // the drawer again and propagates.
    void show();
    // Takes the scrim away, returns the focus and runs the hidden action;
    // nothing while hidden.
    void hide();
    [[nodiscard]] bool isShowing() const noexcept { return layer_ != nullptr; }
    [[nodiscard]] bool isClosed() const noexcept { return end_.isClosed(); }

    // Run at the end of every hide that hid the drawer. Empty removes it.
    void setOnHidden(std::function<void()> action) { end_.setOnHidden(std::move(action)); }

    // Hides the drawer, stops its motion and closes the panel (which closes
    // OWNED content). Idempotent.
    void close() override;

    [[nodiscard]] Side side() const noexcept { return side_; }
    [[nodiscard]] ConfigProvider& panel() const noexcept { return *panel_; }
    [[nodiscard]] QWidget& scrim() const noexcept;

    // The panel's place in a layer of `size`: at most MAX_WIDTH wide, the
    // full height, against the side (centred for the top and bottom).
    [[nodiscard]] static QRect panelBounds(Side side, const QSize& layer);
    // Where the entrance starts, relative to the panel's place.
    [[nodiscard]] static QPoint enterOffset(Side side);

private:
    class Scrim;

    // While showing: Escape and Tab inside the scrim, and the window hiding.
    bool intercept(QObject& watched, const QEvent& event);
    void cycleFocus(bool backwards);
    void scrimEnded() noexcept;

    QPointer<QWidget> anchor_;
    const Side side_;
    // Owned here; a child of the host's overlay layer while showing.
    QPointer<Scrim> scrim_;
    ConfigProvider* panel_;
    ThemeConnection theme_;
    Motion motion_;
    // Set while showing.
    QPointer<StackPane> layer_;
    QPointer<QWidget> window_;
    QPointer<QWidget> returnFocus_;
    ScopedSubscription anchorWatch_;
    std::unique_ptr<ApplicationFilter> keys_;
    PopupEnd end_;
};

}  // namespace vesk::ui::component
