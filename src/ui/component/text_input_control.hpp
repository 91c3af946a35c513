#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/property.hpp"

namespace vesk::ui::component {

// What the single- and multi-line text controls share for their links: the
// widget and its text. Texts are QStrings, UTF-16 like the language's own
// strings (unpaired surrogates survive).
class TextInputControl {
public:
    TextInputControl() = default;
    TextInputControl(const TextInputControl&) = delete;
    TextInputControl& operator=(const TextInputControl&) = delete;
    virtual ~TextInputControl() = default;

    [[nodiscard]] virtual QWidget& node() noexcept = 0;
    [[nodiscard]] virtual Property<QString>& textProperty() noexcept = 0;
};

}  // namespace vesk::ui::component
