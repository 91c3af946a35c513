/*
 * Shows a panel over a scrim in an overlay layer and keeps the Tab focus inside it until it is
 * hidden. The scrim and its child, the panel, are built once; show() puts them into the layer and
 * connects the theme, the window watch and the key filter, and hide() undoes this. `layer_`
 * doubles as the showing flag, so the point at which it is set or cleared matters in both. Keys
 * and window events arrive through intercept(), clicks through the scrim, and the scrim's own
 * destruction through scrimEnded(). A hidden drawer can show again, a closed one cannot.
 */
#include "ui/component/drawer.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLayout>

#include "base/failure.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/motion_setting.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/overlay_host.hpp"
#include "ui/component/required.hpp"
#include "ui/component/themed_painting.hpp"
#include "ui/component/ui_thread.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {
namespace {

// Depth first, a widget before its children: the widgets Tab reaches, leaving
// out hidden and disabled ones together with everything inside them.
void collectFocusable(QWidget& node, std::vector<QWidget*>& into) {
    if (node.isHidden() || !node.isEnabled()) {
        return;
    }
    // StrongFocus and WheelFocus contain the TabFocus bit, so widgets with those policies count
    // too; ClickFocus alone does not.
    if ((node.focusPolicy() & Qt::TabFocus) != 0) {
        into.push_back(&node);
    }
    for (QObject* child : node.children()) {
        // children() also lists layouts and other objects that are no widgets. A child that is a
        // window of its own has its own focus chain and is left out.
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow()) {
            collectFocusable(*widget, into);
        }
    }
}

}  // namespace

// The backdrop over the whole layer, holding the panel against its side. A
// click on the backdrop itself (not on the panel) hides the drawer.
class Drawer::Scrim final : public Guarded<QWidget> {
public:
    explicit Scrim(Drawer& drawer) : drawer_(drawer) {
        setAttribute(Qt::WA_StyledBackground);
        setFocusPolicy(Qt::StrongFocus);
        Util::style(this, std::string("-fx-background-color: -vesk-scrim;"));
    }
    Scrim(const Scrim&) = delete;
    Scrim& operator=(const Scrim&) = delete;
    // The layer may end the scrim with the window while the drawer shows.
    ~Scrim() override { drawer_.scrimEnded(); }

    void placePanel() {
        // The scrim is built before the panel, so there may be none yet, and a resize then places
        // nothing. Searching direct children only keeps a ConfigProvider nested in the content
        // from being taken for the panel.
        if (QWidget* panel = findChild<ConfigProvider*>(QString(), Qt::FindDirectChildrenOnly)) {
            NodeExtension::place(*panel, panelBounds(drawer_.side(), size()));
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        Guarded::resizeEvent(event);
        placePanel();
    }
    // Qt applies no inline declaration of a widget to the widget itself, so
    // the backdrop paints the theme's scrim colour that its style names.
    void paintEvent(QPaintEvent* event) override {
        Guarded::paintEvent(event);
        if (const auto colour = themedColour(*this, "-vesk-scrim")) {
            QPainter(this).fillRect(rect(), *colour);
        }
    }
    // Qt's default handler would ignore the press and so pass it on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // Decided on release: a press on the backdrop that is dragged onto the panel or out of the
        // scrim hides nothing.
        if (rect().contains(at) && childAt(at) == nullptr) {
            drawer_.hide();
        }
    }

private:
    Drawer& drawer_;
};

// The fields are initialised in the order the class declares them, and that order matters: the
// panel needs the scrim as its parent, and the theme connection and the motion need the panel.
Drawer::Drawer(QWidget* anchor, QWidget* content, Side side, ContentOwnership ownership, AnimationClock* clock)
    // The content is checked before the scrim exists, so a refused drawer
    // leaves nothing behind (the scrim is only ended by the destructor).
    : anchor_(required(anchor)), side_(side), scrim_((static_cast<void>(required(content)), new Scrim(*this))),
      panel_(new ConfigProvider(content, ownership, scrim_)), theme_(anchor, *panel_),
      motion_(panel_, clock, motionEnabledFor) {
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->layout()->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    NodeExtension::of(*panel_).styleClass().add("vesk-card");
    panel_->setMaximumWidth(MAX_WIDTH);
    scrim_->placePanel();
}

// Runs ~Scrim, which calls back into scrimEnded() while the drawer's fields still exist. If the
// layer ended the scrim earlier, the pointer is null and nothing is deleted.
Drawer::~Drawer() { delete scrim_.data(); }

QWidget& Drawer::scrim() const noexcept { return *scrim_; }

QRect Drawer::panelBounds(Side side, const QSize& layer) {
    // In a layer 1000 wide the panel is 360 wide, at x 640 for RIGHT and x 320 for TOP or BOTTOM;
    // in one 300 wide it fills the width at x 0.
    const int width = std::min(MAX_WIDTH, layer.width());
    const int height = layer.height();
    switch (side) {
        case Side::LEFT:
            return {0, 0, width, height};
        case Side::RIGHT:
            return {layer.width() - width, 0, width, height};
        case Side::TOP:
        case Side::BOTTOM:
            return {(layer.width() - width) / 2, 0, width, height};
    }
    return {0, 0, width, height};
}

QPoint Drawer::enterOffset(Side side) {
    switch (side) {
        case Side::TOP:
            return {0, -240};
        case Side::BOTTOM:
            return {0, 240};
        case Side::LEFT:
            return {-MAX_WIDTH, 0};
        case Side::RIGHT:
            return {MAX_WIDTH, 0};
    }
    return {};
}

void Drawer::show() {
    requireFxThread();
    if (end_.isClosed()) {
        throw base::StateError(std::string("Drawer is closed"));
    }
    if (isShowing()) {
        return;
    }
    StackPane& layer = OverlayHost::nearest(anchor_).getOverlay();
    QWidget* window = anchor_ != nullptr ? NodeExtension::of(*anchor_).scene().window().get() : nullptr;
    if (window == nullptr || !window->isVisible()) {
        throw base::StateError(std::string("Drawer requires a visible window"));
    }
    // Read before the focus moves into the drawer, so hide() can give it back; the pointer turns
    // null if that widget is destroyed meanwhile.
    returnFocus_ = window->focusWidget();
    window_ = window;
    // From here isShowing() is true, which the catch block needs: hide() would otherwise return
    // without undoing anything.
    layer_ = &layer;
    try {
        theme_.connect();
        anchorWatch_ = ScopedSubscription(
            NodeExtension::of(*anchor_).scene().window().addListener([this](QWidget*, QWidget* now) {
                if (now == nullptr) {
                    close();
                }
            }));
        keys_ = std::make_unique<ApplicationFilter>(
            [this](QObject& watched, QEvent& event) { return intercept(watched, event); });
        layer.insertChild(*scrim_);
        scrim_->show();
        const QPoint offset = enterOffset(side_);
        motion_.enter(offset.x(), offset.y());
        std::vector<QWidget*> focusable;
        // Without a Tab stop in the panel the scrim takes the focus, so Escape still works:
        // intercept() acts only on keys sent to the scrim or to something inside it.
        collectFocusable(*panel_, focusable);
        (focusable.empty() ? static_cast<QWidget*>(scrim_) : focusable.front())->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        hide();
        throw;
    }
}

void Drawer::hide() {
    requireFxThread();
    if (!isShowing()) {
        return;
    }
    motion_.finish();
    layer_->removeChild(*scrim_);
    // Cleared before the remaining steps, so a hide() reached again from one of them returns at
    // once.
    layer_ = nullptr;
    theme_.close();
    anchorWatch_.cancel();
    keys_.reset();
    window_ = nullptr;
    PopupEnd::returnFocus(returnFocus_);
    // Comes last, when isShowing() is already false and the focus has been handed back.
    end_.hidden();
}

void Drawer::close() {
    end_.close([this] { hide(); }, motion_, *panel_);
}

bool Drawer::intercept(QObject& watched, const QEvent& event) {
    // False lets the Hide event go on to the window, which has to handle it as well.
    if (event.type() == QEvent::Hide && &watched == window_) {
        hide();
        return false;
    }
    if (event.type() != QEvent::KeyPress || !watched.isWidgetType()) {
        return false;
    }
    auto& target = static_cast<QWidget&>(watched);
    // isAncestorOf() is false for the scrim itself, hence the separate comparison, and for widgets
    // in another window, so a dialog opened from the panel keeps its own keys.
    if (&target != scrim_ && !scrim_->isAncestorOf(&target)) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    switch (key.key()) {
        case Qt::Key_Escape:
            hide();
            return true;
        case Qt::Key_Tab:
            cycleFocus((key.modifiers() & Qt::ShiftModifier) != 0);
            return true;
        // Qt usually reports Shift+Tab as Key_Backtab; the Shift test above covers a plain Key_Tab
        // that carries the modifier.
        case Qt::Key_Backtab:
            cycleFocus(true);
            return true;
        default:
            return false;
    }
}

void Drawer::cycleFocus(bool backwards) {
    std::vector<QWidget*> focusable;
    // Collected anew on each press, so widgets shown, hidden or disabled since the last one are
    // taken into account.
    collectFocusable(*panel_, focusable);
    if (focusable.empty()) {
        scrim_->setFocus(Qt::TabFocusReason);
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(focusable.size());
    const QWidget* owner = window_ != nullptr ? window_->focusWidget() : nullptr;
    const auto found = std::find(focusable.begin(), focusable.end(), owner);
    const std::ptrdiff_t at = found == focusable.end() ? -1 : found - focusable.begin();
    // With three widgets, forwards from 2 gives 0 and backwards from 0 gives 2. When the focus is
    // on none of them, `at` is -1: forwards gives 0, the first, and backwards 2, the last.
    const std::ptrdiff_t next = backwards ? (at < 1 ? count - 1 : at - 1) : (at + 1) % count;
    focusable[static_cast<std::size_t>(next)]->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

// Called from the scrim's destructor, whoever ended it. Marking the drawer closed makes a later
// show() fail before it touches the scrim. hide() is not run, so the focus is not returned here.
void Drawer::scrimEnded() noexcept {
    end_.markClosed();
    layer_ = nullptr;
    anchorWatch_.cancel();
    keys_.reset();
    window_ = nullptr;
}

}  // namespace vesk::ui::component
