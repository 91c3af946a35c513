/*
 * Runs a window-modal dialog through repeated showings until it is closed for good. show() checks
 * the owner's window, remembers the focus, connects the theme and the owner watch, and then opens
 * the dialog and starts its entrance. Hiding comes back through the dialog's hideEvent() to
 * hidden(), which undoes those connections and then tells end_. Once end_ is closed, show()
 * refuses to run.
 */
#include "ui/component/modal.hpp"

#include <string>
#include <utility>

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/motion_setting.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

// The dialog window: window-modal to the owner's window, which becomes its
// transient parent at the first showing (not its Qt parent: the modal owns
// it). Escape goes through the modal, so it hides as any other hide does.
class Modal::Dialog final : public Guarded<QDialog> {
public:
    explicit Dialog(Modal& modal) : modal_(modal) {
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    ~Dialog() override = default;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            modal_.hide();
            return;
        }
        Guarded::keyPressEvent(event);
    }

    void hideEvent(QHideEvent* event) override {
        Guarded::hideEvent(event);
        // A minimised owner hides the dialog without it being hidden.
        if (!event->spontaneous()) {
            modal_.hidden();
        }
    }

private:
    Modal& modal_;
};

// The initialisers build on one another: the provider takes the dialog as an argument, and the
// theme connection and the motion take the provider. The members must therefore stay declared in
// this order.
Modal::Modal(QWidget* owner, const std::optional<QString>& title, QWidget* content, ContentOwnership ownership,
             AnimationClock* clock)
    : owner_(required(owner)), dialog_(std::make_unique<Dialog>(*this)),
      root_(new ConfigProvider(content, ownership, dialog_.get())), theme_(owner, *root_),
      motion_(root_, clock, motionEnabledFor) {
    NodeExtension::of(*root_).styleClass().addAll({"vesk-card", "vesk-modal"});
    root_->layout()->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    dialog_->setWindowTitle(title.value_or(QString()));
    dialog_->layout()->addWidget(root_);
}

Modal::~Modal() = default;

QWidget& Modal::dialog() const noexcept { return *dialog_; }

bool Modal::isShowing() const noexcept { return dialog_->isVisible(); }

void Modal::show() {
    requireFxThread();
    if (end_.isClosed()) {
        throw base::StateError(std::string("Modal is closed"));
    }
    if (isShowing()) {
        return;
    }
    QWidget* window = owner_ == nullptr ? nullptr : NodeExtension::of(*owner_).scene().window().get();
    if (window == nullptr) {
        throw base::StateError(std::string("Modal requires a window"));
    }
    // The separate flag is needed because ownerWindow_ turns null when that window is destroyed,
    // which would otherwise look like a modal that was never shown.
    if (!ownerAssigned_) {
        ownerWindow_ = window;
        ownerAssigned_ = true;
    } else if (ownerWindow_ != window) {
        throw base::StateError(std::string("Create a new modal after moving to another window"));
    }
    // Read before the dialog opens and takes the focus; disconnect() hands it to returnFocus().
    previousFocus_ = window->focusWidget();
    theme_.connect();
    // Reacts only to the owner leaving its window. A direct move to another window keeps the
    // dialog open, and the next show() is what rejects it.
    ownerWatch_ = ScopedSubscription(NodeExtension::of(*owner_).scene().window().addListener([this](QWidget*, QWidget* now) {
        if (now == nullptr) {
            close();
        }
    }));
    try {
        dialog_->adjustSize();
        // Asking for the id creates the native window, without which windowHandle() would still be
        // null here. The transient parent is set before the dialog is shown.
        dialog_->winId();
        if (QWindow* transientParent = window->windowHandle()) {
            dialog_->windowHandle()->setTransientParent(transientParent);
        }
        dialog_->show();
        motion_.enter(ENTER_OFFSET.x(), ENTER_OFFSET.y());
    } catch (...) {
        disconnect();
        throw;
    }
}

void Modal::hide() {
    requireFxThread();
    if (dialog_->isVisible()) {
        // Runs the hidden handler.
        dialog_->hide();
    }
    // When the dialog was visible, hidden() has already done this. The repeat writes no animation
    // values, since the first finish() emptied them; for a dialog that was not visible this is the
    // only call.
    disconnect();
}

void Modal::hidden() {
    disconnect();
    end_.hidden();
}

void Modal::disconnect() {
    motion_.finish();
    theme_.close();
    ownerWatch_.cancel();
    PopupEnd::returnFocus(previousFocus_);
}

void Modal::close() {
    end_.close([this] { hide(); }, motion_, *root_);
}

}  // namespace vesk::ui::component
