#include "ui/component/checkbox.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/radio.hpp"
#include "ui/component/toggle_button.hpp"

namespace vesk::ui::component {

Checkbox::Checkbox(const QString& text) : Selectable(text) {
    NodeExtension::of(*this).styleClass().addAll({"check-box", "vesk-checkbox"});
}

Radio::Radio(const QString& text) : Selectable(text) {
    setAutoExclusive(false);
    NodeExtension::of(*this).styleClass().addAll({"radio-button", "vesk-radio"});
}

ToggleButton::ToggleButton(const QString& text) : Selectable(text) {
    NodeExtension::of(*this).styleClass().add("toggle-button");
}

}  // namespace vesk::ui::component
