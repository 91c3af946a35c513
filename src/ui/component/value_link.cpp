/*
 * Builds the links of the plain controls by pairing each control's widget with the property the
 * link writes.
 */
#include "ui/component/value_link.hpp"

#include "ui/component/checkbox.hpp"

namespace vesk::ui::component {
namespace {

template <typename Control>
Control& requireControl(Control* control) {
    if (control == nullptr) {
        throw base::MissingValueError();
    }
    return *control;
}

}  // namespace

std::unique_ptr<ValueLink<bool>> valueLinkChecked(Checkbox* box) {
    // The check comes first because the next line already takes the property from the control.
    Checkbox& control = requireControl(box);
    return std::make_unique<ValueLink<bool>>(&control, &control.selectedProperty());
}

std::unique_ptr<ValueLink<QString>> valueLinkText(TextInputControl* control) {
    TextInputControl& input = requireControl(control);
    return std::make_unique<ValueLink<QString>>(&input.node(), &input.textProperty());
}

}  // namespace vesk::ui::component
