/*
 * Shows a small themed text window below an owner widget after a delay, driven by the owner's
 * pointer and focus events. The event filter starts or stops a single-shot timer, whose timeout
 * calls show() if the owner is still hovered or focused. Each showing connects the theme, and
 * hiding the window disconnects it through hidden(). Closing is final: the filter and window watch
 * are removed, and the app that took the tooltip on releases it. This also happens when the owner
 * loses its window.
 */
#include "ui/component/tooltip.hpp"

#include <utility>

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include "ui/component/app.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/popover.hpp"
#include "ui/component/required.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/text_label.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

// The tooltip window: frameless, never activated, transparent around the
// themed root; its hide runs the tooltip's hidden handler.
class Tooltip::Window final : public StackPane {
public:
    explicit Window(Tooltip& tooltip) : tooltip_(tooltip) {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() override = default;

protected:
    void hideEvent(QHideEvent* event) override {
        StackPane::hideEvent(event);
        // Hooked to the event, so the theme is disconnected and the action run however the window
        // comes to be hidden.
        tooltip_.hidden();
    }

private:
    Tooltip& tooltip_;
};

Tooltip::Tooltip(QWidget* owner, const QString& text)
    : owner_(required(owner)), tip_(std::make_unique<Window>(*this)),
      root_(new ConfigProvider(textLabel(text), ContentOwnership::OWNED, tip_.get())), theme_(owner, *root_) {
    NodeExtension::of(*root_).styleClass().add("vesk-popover");
    root_->layout()->setContentsMargins(Popover::PADDING, Popover::PADDING, Popover::PADDING, Popover::PADDING);
    tip_->insertChild(*root_);
    delay_.setSingleShot(true);
    delay_.setInterval(SHOW_DELAY_MS);
    connectGuarded(&delay_, &QTimer::timeout, this, [this] { delayed(); });
    owner->installEventFilter(this);
    sceneWatch_ = ScopedSubscription(NodeExtension::of(*owner).scene().window().addListener([this](QWidget*, QWidget* now) {
        if (now == nullptr) {
            close();
        } else {
            attachOwner();
        }
    }));
    attachOwner();
}

Tooltip::~Tooltip() {
    // After close() the app is already cleared, so this releases only a tooltip that was never
    // closed.
    if (app_ != nullptr) {
        app_->release(*this);
    }
}

QWidget& Tooltip::tip() const noexcept { return *tip_; }

bool Tooltip::isShowing() const noexcept { return tip_->isVisible(); }

void Tooltip::attachOwner() {
    // Tried at construction, on a new window and before showing, because the owner may be placed
    // under an app later. Once an app is found, it is kept until close().
    if (closed_ || app_ != nullptr) {
        return;
    }
    for (QWidget* ancestor = owner_->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* app = dynamic_cast<App*>(ancestor); app != nullptr && !app->isClosed()) {
            app->own(*this);
            app_ = app;
            return;
        }
    }
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != owner_ || closed_) {
        return false;
    }
    // Exceptions must not travel from an event filter into Qt's event dispatch.
    guarded(FailureSite::EVENT_HANDLER, [&] {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::FocusIn:
                // Starting a running timer restarts it, so focus arriving during a hover begins
                // the full delay again.
                delay_.start();
                break;
            case QEvent::Leave:
                delay_.stop();
                // Pointer and focus each keep a visible tooltip up: leaving hides it only without
                // focus, and losing focus hides it only when the pointer is elsewhere.
                if (!owner_->hasFocus()) {
                    hide();
                }
                break;
            case QEvent::FocusOut:
                delay_.stop();
                if (!owner_->underMouse()) {
                    hide();
                }
                break;
            default:
                break;
        }
    });
    return false;
}

void Tooltip::delayed() {
    // Checked again because the owner may have ended or lost both pointer and focus while the
    // timer ran.
    if (owner_ != nullptr && (owner_->hasFocus() || owner_->underMouse())) {
        show();
    }
}

void Tooltip::show() {
    requireFxThread();
    if (closed_ || isShowing() || owner_ == nullptr) {
        return;
    }
    const QWidget* window = NodeExtension::of(*owner_).scene().window().get();
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    attachOwner();
    // Connected before measuring, so the size hint is taken with the owner's theme and
    // configuration applied. As hiding disconnects, each showing collects the providers anew.
    theme_.connect();
    // As large as its text (adjustSize would keep a window 100 high).
    tip_->resize(tip_->sizeHint());
    // Aligned with the owner's left edge, GAP pixels below its bottom.
    tip_->move(owner_->mapToGlobal(QPoint(0, owner_->height() + GAP)));
    tip_->show();
}

void Tooltip::hide() {
    requireFxThread();
    if (tip_->isVisible()) {
        // Runs the hidden handler.
        tip_->hide();
    }
}

void Tooltip::hidden() {
    theme_.close();
    if (onHidden_) {
        // A copy: the action may replace itself.
        const auto action = onHidden_;
        action();
    }
}

void Tooltip::close() {
    requireFxThread();
    if (closed_) {
        return;
    }
    // Set before hide(), whose hidden action may call show() or close() again; both then return at
    // once.
    closed_ = true;
    delay_.stop();
    hide();
    theme_.close();
    if (owner_ != nullptr) {
        owner_->removeEventFilter(this);
    }
    sceneWatch_.cancel();
    root_->close();
    // The member is emptied before the release, so neither a nested call nor the destructor can
    // release the tooltip twice.
    if (const QPointer<App> app = std::exchange(app_, nullptr); app != nullptr) {
        app->release(*this);
    }
}

}  // namespace vesk::ui::component
