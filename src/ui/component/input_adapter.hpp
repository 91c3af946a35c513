#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QString>

#include "ui/component/auto_complete.hpp"
#include "ui/component/binding.hpp"
#include "ui/component/cascader.hpp"
#include "ui/component/checkbox.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/color_picker.hpp"
#include "ui/component/date_picker.hpp"
#include "ui/component/date_range_picker.hpp"
#include "ui/component/input.hpp"
#include "ui/component/input_number.hpp"
#include "ui/component/mentions.hpp"
#include "ui/component/option_links.hpp"
#include "ui/component/radio.hpp"
#include "ui/component/rate.hpp"
#include "ui/component/select.hpp"
#include "ui/component/selection_link.hpp"
#include "ui/component/slider.hpp"
#include "ui/component/slider_range.hpp"
#include "ui/component/switch.hpp"
#include "ui/component/time_picker.hpp"
#include "ui/component/value_link.hpp"

// The value links of the input controls, one per kind of input: which
// observable the link watches, what the language sees and how a value from
// the language is written. The links of the option controls with a choice
// (multiple select, transfer, tree select) are in option_links.hpp. A null
// control is a null error and makes no link; links are made on the UI thread.
namespace vesk::ui::component {

// A selection link over a value the adapter derives from the control (a
// list from two sliders, a text from a colour): the link owns the binding
// and disposes it when closed, so the control no longer references either.
template <typename T>
class DerivedLink final : public Closeable {
public:
    using OnChange = typename SelectionLink<T>::OnChange;

    DerivedLink(QWidget* node, std::unique_ptr<Binding<T>> binding, typename SelectionLink<T>::Setter setter)
        : binding_(std::move(binding)),
          link_(node, binding_.get(), std::move(setter), [binding = binding_.get()] { binding->dispose(); }) {}

    void update(const T& value, OnChange onChange) { link_.update(value, std::move(onChange)); }
    void unbind() { link_.unbind(); }
    void close() override { link_.close(); }
    [[nodiscard]] QWidget& node() const noexcept { return link_.node(); }
    [[nodiscard]] const T& value() const { return binding_->get(); }

private:
    std::unique_ptr<Binding<T>> binding_;
    SelectionLink<T> link_;
};

// The text of a text field, as valueLinkText links it.
[[nodiscard]] std::unique_ptr<ValueLink<QString>> inputValue(Input* input);
// The action run when the user presses Enter in the field; an empty one
// removes it.
void inputSubmit(Input* input, std::function<void()> action);
[[nodiscard]] std::unique_ptr<ValueLink<bool>> checkboxValue(Checkbox* box);
[[nodiscard]] std::unique_ptr<ValueLink<bool>> radioValue(Radio* radio);
[[nodiscard]] std::unique_ptr<ValueLink<bool>> switchValue(Switch* control);
[[nodiscard]] std::unique_ptr<ValueLink<DatePicker::Value>> dateValue(DatePicker* picker);
[[nodiscard]] std::unique_ptr<ValueLink<TimePicker::Value>> timeValue(TimePicker* picker);
[[nodiscard]] std::unique_ptr<SelectionLink<DatePicker::DateRange>> dateRangeValue(DatePicker::Range* picker);
[[nodiscard]] std::unique_ptr<ValueLink<QString>> mentionsValue(Mentions* mentions);
// The link's node is the editor, not the combo box.
[[nodiscard]] std::unique_ptr<ValueLink<QString>> autoCompleteValue(AutoComplete* box);
[[nodiscard]] std::unique_ptr<SelectionLink<Decimal>> numberValue(InputNumber* input);
// A rating outside 0 to the maximum fails with the rate's own error.
[[nodiscard]] std::unique_ptr<SelectionLink<int>> rateValue(Rate* rate);
[[nodiscard]] std::unique_ptr<ValueLink<double>> sliderValue(Slider* slider);
// [start, end]; a list of another size fails with "Range needs two values".
[[nodiscard]] std::unique_ptr<DerivedLink<std::vector<double>>> sliderRangeValue(Slider::Range* range);
// "#RRGGBBAA"; a text no colour syntax accepts fails with "Invalid color
// specification: " and the text.
[[nodiscard]] std::unique_ptr<DerivedLink<QString>> colorHexValue(ColorPicker* picker);
[[nodiscard]] std::unique_ptr<SelectionLink<Cascader::Path>> cascaderPath(Cascader* cascader);

template <OptionValue T>
[[nodiscard]] std::unique_ptr<ValueLink<T>> selectValue(Select<T>* select) {
    if (select == nullptr) {
        throw base::MissingValueError();
    }
    return std::make_unique<ValueLink<T>>(select, &select->valueProperty());
}

// The picker's colour as "#RRGGBBAA", upper case, each channel rounded half
// up from its fraction times 255.
[[nodiscard]] QString colorHex(const ColorPicker& picker);

// Moves both sliders of a range slider to new bounds: only when the current
// start is not below `min` and the end not above `max` (a NaN fails), else
// "Selected range outside bounds" and nothing changes.
void sliderRangeBounds(Slider::Range* range, double min, double max);

}  // namespace vesk::ui::component
