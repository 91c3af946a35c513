/*
 * Keeps a Qt editor and a text property equal in both directions. A user's edit goes from Qt's
 * change signal into the property, and a value set on the property reaches the editor through a
 * listener. The syncing_ flag marks the listener's own writes, so the signal they raise is not
 * stored again.
 */
#include "ui/component/input.hpp"

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

TextField::TextField(const QString& text) : text_(this, "text", text) {
    // The qualified call writes to the editor; the class's own setText() would write to the
    // property, which already holds this text.
    QLineEdit::setText(text);
    NodeExtension::of(*this).styleClass().addAll({"text-input", "text-field"});
    connectGuarded(this, &QLineEdit::textChanged, this, [this](const QString& shown) {
        if (!syncing_) {
            text_.set(shown);
        }
    });
    connectGuarded(this, &QLineEdit::returnPressed, this, [this] {
        if (onAction_) {
            onAction_();
        }
    });
    text_.addListener([this](const QString&, const QString& value) {
        // After a user's edit both sides already agree. Setting the text again would move the
        // cursor and drop the undo history.
        if (QLineEdit::text() != value) {
            const EchoGuard guard(syncing_);
            QLineEdit::setText(value);
        }
    });
}

PasswordField::PasswordField() {
    setEchoMode(QLineEdit::Password);
    NodeExtension::of(*this).styleClass().addAll({"password-field", "vesk-input"});
}

TextArea::TextArea(const QString& text) : text_(this, "text", text) {
    setPlainText(text);
    NodeExtension::of(*this).styleClass().addAll({"text-input", "text-area", "vesk-input"});
    connectGuarded(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!syncing_) {
            text_.set(toPlainText());
        }
    });
    text_.addListener([this](const QString&, const QString& value) {
        if (toPlainText() != value) {
            const EchoGuard guard(syncing_);
            setPlainText(value);
        }
    });
}

Input::Input(const QString& text) : TextField(text) { NodeExtension::of(*this).styleClass().add("vesk-input"); }

std::unique_ptr<PasswordField> Input::password() { return std::make_unique<PasswordField>(); }

std::unique_ptr<TextArea> Input::multiline() { return std::make_unique<TextArea>(); }

}  // namespace vesk::ui::component
