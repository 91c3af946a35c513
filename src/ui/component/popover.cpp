#include "ui/component/popover.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLayout>

#include "base/failure.hpp"
#include "ui/component/application_filter.hpp"
#include "ui/component/motion_setting.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/popup_shadow.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
// The pop-up window. It does not take the keyboard from the owner's window
// (an input keeps receiving what is typed while its suggestions show), so it
// hides itself: while it shows, it watches the application for a press
// outside it, which it consumes as a menu does, for Escape, and for the
// owner's window hiding.
class Popover::Window final : public StackPane {
public:
    explicit Window(Popover& popover) : popover_(popover) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        layout()->setContentsMargins(SHADOW);
    }

protected:
    // The shadow in the window's clear margin, around the panel.
    void paintEvent(QPaintEvent* event) override {
        StackPane::paintEvent(event);
        QPainter painter(this);
        paintPopupShadow(painter, QRectF(rect().marginsRemoved(SHADOW)), PANEL_RADIUS);
    }

    void showEvent(QShowEvent* event) override {
        StackPane::showEvent(event);
        autoHide_ = std::make_unique<ApplicationFilter>([this](QObject& watched, QEvent& seen) {
            const bool consumed = hidesOn(watched, seen);
            if (consumed || isOwnerWindowHiding(watched, seen)) {
                hide();
            }
            return consumed;
        });
    }

    void hideEvent(QHideEvent* event) override {
        autoHide_.reset();
        StackPane::hideEvent(event);
        popover_.hidden();
    }

private:
    // A press outside the panel and outside any other pop-up (a menu opened
    // from the content), or Escape.
    bool hidesOn(const QObject& watched, const QEvent& event) const {
        switch (event.type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                if (!watched.isWidgetType()) {
                    return false;
                }
                const QWidget* window = static_cast<const QWidget&>(watched).window();
                const auto& press = static_cast<const QMouseEvent&>(event);
                const QRect panel(popover_.provider().mapToGlobal(QPoint(0, 0)), popover_.provider().size());
                return window != this && window->windowType() != Qt::Popup &&
                       !panel.contains(press.globalPosition().toPoint());
            }
            case QEvent::KeyPress:
                return static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
            default:
                return false;
        }
    }

    bool isOwnerWindowHiding(const QObject& watched, const QEvent& event) const {
        const QWidget* owner = popover_.owner();
        return event.type() == QEvent::Hide && owner != nullptr && &watched == owner->window();
    }

    Popover& popover_;
    std::unique_ptr<ApplicationFilter> autoHide_;
};

Popover::Popover(QWidget* owner, QWidget* content, ContentOwnership ownership, AnimationClock* clock)
    : owner_(owner), window_(std::make_unique<Window>(*this)),
      provider_(new ConfigProvider(content, ownership, window_.get())),
      theme_(owner, *provider_), motion_(provider_, clock, motionEnabledFor) {
    provider_->setAttribute(Qt::WA_StyledBackground);
    provider_->layout()->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    NodeExtension::of(*provider_).styleClass().add("vesk-popover");
    window_->insertChild(*provider_);
}

Popover::~Popover() = default;

QWidget& Popover::popup() const noexcept { return *window_; }

bool Popover::isShowing() const noexcept { return window_->isVisible(); }

void Popover::show() {
    requireFxThread();
    if (end_.isClosed()) {
        throw base::StateError(std::string("Popover is closed"));
    }
    if (isShowing()) {
        return;
    }
    if (owner_ == nullptr || NodeExtension::of(*owner_).scene().window().get() == nullptr) {
        throw base::StateError(std::string("Popover requires a window"));
    }
    try {
        theme_.connect();
        ownerWatch_ = ScopedSubscription(
            NodeExtension::of(*owner_).scene().window().addListener([this](QWidget*, QWidget* window) {
                if (window == nullptr) {
                    close();
                }
            }));
        window_->adjustSize();
        const QScreen* screen = owner_->screen();
        const QRect bounds(owner_->mapToGlobal(QPoint(0, 0)), owner_->size());
        // The panel goes where the placement says; its shadow lies around it.
        const QSize panel = window_->size().shrunkBy(SHADOW);
        const QPoint at = placement(bounds, panel, screen != nullptr ? screen->availableGeometry() : QRect());
        window_->move(at - QPoint(SHADOW.left(), SHADOW.top()));
        window_->winId();
        if (QWindow* transientParent = owner_->window()->windowHandle()) {
            window_->windowHandle()->setTransientParent(transientParent);
        }
        window_->show();
        // A panel above its owner slides up into place.
        const int rise = at.y() < bounds.top() ? -ENTER_OFFSET.y() : ENTER_OFFSET.y();
        motion_.enter(ENTER_OFFSET.x(), rise);
    } catch (...) {
        hide();
        throw;
    }
}

QPoint Popover::placement(const QRect& owner, const QSize& size, const QRect& screen) {
    QPoint at(owner.left(), owner.bottom() + 1 + GAP);
    if (screen.isValid()) {
        // Without room below, above the owner when it fits there, rather
        // than pushed up over the owner.
        const int above = owner.top() - GAP - size.height();
        if (at.y() + size.height() > screen.bottom() + 1 && above >= screen.top()) {
            at.setY(above);
        }
        // The right and bottom edges first, so a panel larger than the
        // screen keeps its top left corner visible.
        at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
        at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

void Popover::hide() {
    requireFxThread();
    if (window_->isVisible()) {
        // Runs the hidden handler.
        window_->hide();
    }
    disconnect();
}

void Popover::hidden() {
    disconnect();
    end_.hidden();
}

void Popover::disconnect() {
    motion_.finish();
    theme_.close();
    ownerWatch_.cancel();
}

void Popover::close() {
    end_.close([this] { hide(); }, motion_, *provider_);
}

}  // namespace vesk::ui::component
