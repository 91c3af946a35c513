#pragma once

#include <functional>
#include <memory>

#include <QtCore/QString>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"
#include "ui/component/text_input_control.hpp"

namespace vesk::ui::component {

// A single-line text field with the style classes "text-input" and
// "text-field". Its text is the property "text" (never null): the user's
// edits are stored there, and what is set there is shown.
class TextField : public Guarded<QLineEdit>, public TextInputControl {
public:
    explicit TextField(const QString& text = {});

    [[nodiscard]] QWidget& node() noexcept override { return *this; }
    [[nodiscard]] Property<QString>& textProperty() noexcept override { return text_; }
    [[nodiscard]] const QString& getText() const noexcept { return text_.get(); }
    void setText(const QString& text) { text_.set(text); }
    void setPromptText(const QString& prompt) { setPlaceholderText(prompt); }

    // Run when the user presses Enter; an empty action removes it.
    void setOnAction(std::function<void()> action) { onAction_ = std::move(action); }

private:
    Property<QString> text_;
    std::function<void()> onAction_;
    bool syncing_ = false;
};

// The masked variant of the text field ("password-field", then "vesk-input").
class PasswordField final : public TextField {
public:
    PasswordField();
};

// A multi-line text area ("text-input", "text-area", "vesk-input"); the
// mention input builds on it.
class TextArea : public Guarded<QPlainTextEdit>, public TextInputControl {
public:
    explicit TextArea(const QString& text = {});

    [[nodiscard]] QWidget& node() noexcept override { return *this; }
    [[nodiscard]] Property<QString>& textProperty() noexcept override { return text_; }
    [[nodiscard]] const QString& getText() const noexcept { return text_.get(); }
    void setText(const QString& text) { text_.set(text); }
    void setPromptText(const QString& prompt) { setPlaceholderText(prompt); }

private:
    Property<QString> text_;
    bool syncing_ = false;
};

// The library's text field: the plain field with "vesk-input".
class Input final : public TextField {
public:
    explicit Input(const QString& text = {});

    [[nodiscard]] static std::unique_ptr<PasswordField> password();
    [[nodiscard]] static std::unique_ptr<TextArea> multiline();
};

}  // namespace vesk::ui::component
