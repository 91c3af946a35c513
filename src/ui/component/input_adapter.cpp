/*
 * Connects each input control to a link that reads its value from an observable and writes values
 * back. Where the property can be written directly, a value link gets it alone; other controls
 * also pass a setter, so that a write goes through the control's own method. The range slider and
 * the colour picker have no property of the wanted type, so a binding computes one from what they
 * do have. The setters and bindings keep a reference to the control, which must therefore still
 * exist whenever they run.
 */
#include "ui/component/input_adapter.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <QtGui/QColor>
#include <QtWidgets/QLineEdit>

#include "base/failure.hpp"
#include "ui/component/required.hpp"
#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {
namespace {

int channel(double fraction) { return static_cast<int>(std::floor(fraction * 255.0 + 0.5)); }

QColor parseColor(const QString& text) {
    const QColor color = cssColour(text);
    // An unreadable text throws here, before colorHexValue's setter has touched the picker, so the
    // old colour stays.
    if (!color.isValid()) {
        throw base::ArgumentError("Invalid color specification: " + text.toStdString());
    }
    return color;
}

}  // namespace

std::unique_ptr<ValueLink<QString>> inputValue(Input* input) { return valueLinkText(input); }

// The field holds one action, so a second call replaces the first.
void inputSubmit(Input* input, std::function<void()> action) { required(input)->setOnAction(std::move(action)); }

std::unique_ptr<ValueLink<bool>> checkboxValue(Checkbox* box) { return valueLinkChecked(box); }

std::unique_ptr<ValueLink<bool>> radioValue(Radio* radio) {
    Radio& control = *required(radio);
    return std::make_unique<ValueLink<bool>>(&control, &control.selectedProperty());
}

std::unique_ptr<ValueLink<bool>> switchValue(Switch* control) {
    Switch& target = *required(control);
    return std::make_unique<ValueLink<bool>>(&target, &target.selectedProperty());
}

std::unique_ptr<ValueLink<DatePicker::Value>> dateValue(DatePicker* picker) {
    DatePicker& control = *required(picker);
    return std::make_unique<ValueLink<DatePicker::Value>>(&control, &control.valueProperty());
}

std::unique_ptr<ValueLink<TimePicker::Value>> timeValue(TimePicker* picker) {
    TimePicker& control = *required(picker);
    return std::make_unique<ValueLink<TimePicker::Value>>(&control, &control.valueProperty());
}

std::unique_ptr<SelectionLink<DatePicker::DateRange>> dateRangeValue(DatePicker::Range* picker) {
    DatePicker::Range& control = *required(picker);
    return std::make_unique<SelectionLink<DatePicker::DateRange>>(
        &control, &control.valueProperty(), [&control](const DatePicker::DateRange& range) { control.setValue(range); });
}

std::unique_ptr<ValueLink<QString>> mentionsValue(Mentions* mentions) { return valueLinkText(mentions); }

std::unique_ptr<ValueLink<QString>> autoCompleteValue(AutoComplete* box) {
    AutoComplete& control = *required(box);
    // Watches the text property but names the line edit as the node, since that is the widget the
    // user types in.
    return std::make_unique<ValueLink<QString>>(control.lineEdit(), &control.textProperty());
}

std::unique_ptr<SelectionLink<Decimal>> numberValue(InputNumber* input) {
    InputNumber& control = *required(input);
    // The number's property is handed out as const, so writes must use setValue(), which rounds to
    // the scale and throws outside the bounds.
    return std::make_unique<SelectionLink<Decimal>>(&control, &control.valueProperty(),
                                                    [&control](const Decimal& value) { control.setValue(value); });
}

std::unique_ptr<SelectionLink<int>> rateValue(Rate* rate) {
    Rate& control = *required(rate);
    return std::make_unique<SelectionLink<int>>(&control, &control.valueProperty(),
                                                [&control](int rating) { control.valueProperty().accept(rating); });
}

std::unique_ptr<ValueLink<double>> sliderValue(Slider* slider) {
    Slider& control = *required(slider);
    return std::make_unique<ValueLink<double>>(&control, &control.valueProperty());
}

std::unique_ptr<DerivedLink<std::vector<double>>> sliderRangeValue(Slider::Range* range) {
    Slider::Range& control = *required(range);
    const Observable& start = control.startSlider().valueProperty();
    const Observable& end = control.endSlider().valueProperty();
    // Both sliders are listed as sources because the pair depends on either one. The plain new is
    // needed as make_unique cannot deduce a braced list.
    std::unique_ptr<Binding<std::vector<double>>> binding(new Binding<std::vector<double>>(
        [&control] { return std::vector<double>{control.getStart(), control.getEnd()}; }, {start, end}));
    return std::make_unique<DerivedLink<std::vector<double>>>(
        &control, std::move(binding), [&control](const std::vector<double>& values) {
            // Checked before indexing: with a single value, values[1] would read past the end of
            // the list.
            if (values.size() != 2) {
                throw base::ArgumentError(std::string("Range needs two values"));
            }
            control.setRange(values[0], values[1]);
        });
}

QString colorHex(const ColorPicker& picker) {
    const QColor& color = picker.valueProperty().get();
    // Each channel becomes two hex digits padded with zero, so 10 gives "0A" and the text keeps
    // its length of nine. Red 1, green 0.5, blue 0 and alpha 1 give "#FF8000FF".
    return QStringLiteral("#%1%2%3%4")
        .arg(channel(color.redF()), 2, 16, QChar(u'0'))
        .arg(channel(color.greenF()), 2, 16, QChar(u'0'))
        .arg(channel(color.blueF()), 2, 16, QChar(u'0'))
        .arg(channel(color.alphaF()), 2, 16, QChar(u'0'))
        .toUpper();
}

std::unique_ptr<DerivedLink<QString>> colorHexValue(ColorPicker* picker) {
    ColorPicker& control = *required(picker);
    const Observable& color = control.valueProperty();
    std::unique_ptr<Binding<QString>> binding(new Binding<QString>([&control] { return colorHex(control); }, {color}));
    // Writing takes whatever syntax cssColour() accepts, while reading gives the eight-digit form,
    // so a text may read back differently from how it was written.
    return std::make_unique<DerivedLink<QString>>(
        &control, std::move(binding), [&control](const QString& text) { control.setValue(parseColor(text)); });
}

std::unique_ptr<SelectionLink<Cascader::Path>> cascaderPath(Cascader* cascader) {
    Cascader& control = *required(cascader);
    return std::make_unique<SelectionLink<Cascader::Path>>(
        &control, &control.valueProperty(), [&control](const Cascader::Path& path) { control.selectPath(path); });
}

void sliderRangeBounds(Slider::Range* range, double min, double max) {
    Slider::Range& control = *required(range);
    // The whole condition is negated so that a NaN, for which both comparisons are false, ends in
    // the error; testing start < min || end > max would let it through. A selection of 20 to 80
    // refuses a minimum of 30.
    if (!(control.getStart() >= min && control.getEnd() <= max)) {
        throw base::ArgumentError(std::string("Selected range outside bounds"));
    }
    control.setBounds(min, max);
}

}  // namespace vesk::ui::component
