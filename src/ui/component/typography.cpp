/*
 * Runs a text label whose context menu can copy its text or swap the label for a line editor laid
 * over it. The constructor creates the menu, its actions and the hidden field as children and
 * wires their signals, and refreshMenu keeps the menu in step with the two flags. An edit begins
 * in beginEdit and ends in finishEdit, reached by committing or cancelling. Those methods share
 * editing_, which also tells painting and resizing whether the field stands in for the text.
 */
#include "ui/component/typography.hpp"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include "ui/component/node_extension.hpp"
#include "ui/component/popup_look.hpp"

namespace vesk::ui::component {

Typography::Typography(const QString& text)
    : Guarded<QLabel>(text), menu_(new QMenu(this)), copyItem_(menu_->addAction(QStringLiteral("Copy"))),
      editItem_(menu_->addAction(QStringLiteral("Edit"))), editor_(new QLineEdit(this)) {
    NodeExtension::of(*this).styleClass().addAll({"label", "vesk-typography"});
    setWordWrap(true);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    editor_->hide();
    dressMenu(*menu_);
    editor_->installEventFilter(this);
    copyable_.addListener([this](bool, bool) { refreshMenu(); });
    editable_.addListener([this](bool, bool) { refreshMenu(); });
    connectGuarded(copyItem_, &QAction::triggered, this, [this] { copy(); });
    connectGuarded(editItem_, &QAction::triggered, this, [this] { beginEdit(); });
    connectGuarded(editor_, &QLineEdit::returnPressed, this, [this] { commitEdit(); });
    refreshMenu();
}

void Typography::refreshMenu() {
    copyItem_->setVisible(copyable_.get());
    editItem_->setVisible(editable_.get());
    // With NoContextMenu Qt leaves the request to the parent widget, so a menu around the label
    // can still open.
    setContextMenuPolicy(hasMenu() ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

void Typography::copy() const { QGuiApplication::clipboard()->setText(text()); }

void Typography::contextMenuEvent(QContextMenuEvent* event) {
    if (!hasMenu()) {
        event->ignore();
        return;
    }
    // popup returns at once; the chosen action arrives later through its triggered signal.
    menu_->popup(event->globalPos());
}

void Typography::beginEdit() {
    if (!editable_.get() || editing_) {
        return;
    }
    editing_ = true;
    editor_->setText(text());
    editor_->setGeometry(rect());
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
    update();
}

void Typography::commitEdit() {
    if (!editing_) {
        return;
    }
    const QString edited = editor_->text();
    // The field is closed before the text changes and the handler runs, so the handler sees
    // isEditing() false and may start a new edit.
    finishEdit();
    setText(edited);
    if (onEditCommit_) {
        // A copy runs, since the handler may call setOnEditCommit and so replace the stored
        // function in mid-call.
        const auto handler = onEditCommit_;
        handler(*this);
    }
}

void Typography::cancelEdit() {
    if (editing_) {
        finishEdit();
    }
}

void Typography::finishEdit() {
    // Not editing any more first: the focus loss of hiding the field then
    // commits nothing.
    editing_ = false;
    editor_->hide();
    update();
}

bool Typography::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_) {
        return Guarded<QLabel>::eventFilter(watched, event);
    }
    bool consumed = false;
    guarded(FailureSite::EVENT_HANDLER, [&] {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                cancelling_ = true;
                cancelEdit();
                // Keeps Escape from travelling on, for example to a dialog that would close on it.
                consumed = true;
            }
            break;
        case QEvent::FocusIn:
            cancelling_ = false;
            break;
        case QEvent::FocusOut:
            if (editing_ && !cancelling_) {
                commitEdit();
            }
            cancelling_ = false;
            break;
        default:
            break;
        }
    });
    return consumed;
}

void Typography::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (editing_) {
        editor_->setGeometry(rect());
    }
}

void Typography::paintEvent(QPaintEvent* event) {
    // While editing the field stands where the text was.
    if (!editing_) {
        QLabel::paintEvent(event);
    }
}

}  // namespace vesk::ui::component
