#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QtCore/QString>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include "ui/component/decimal.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The number field ("vesk-input-number"): a spin box over decimals between a
// fixed minimum and maximum, stepped by a fixed step and, once a scale is set,
// rounded half up to that many places. What the user types is a draft: the
// editor takes only text of the form "-?[0-9]*(\.[0-9]*)?", and the draft
// becomes the value when it is committed (Enter, or the editor losing focus)
// and parses within the bounds. A draft that does not commit leaves the value
// and turns "draftValid" off (pseudo-class "invalid") until the next edit;
// leaving the field then shows the value's text again.
class InputNumber final : public Guarded<QAbstractSpinBox> {
public:
    class DecimalValueFactory;

    // Bounds -1E+100 and 1E+100, value 0, step 1.
    InputNumber();
    // Fails with "Invalid numeric bounds, initial value, or step" unless
    // minimum <= value <= maximum and the step is positive.
    InputNumber(const Decimal& minimum, const Decimal& maximum, const Decimal& value, const Decimal& step);
    // The same over the shortest decimal texts of the doubles.
    InputNumber(double minimum, double maximum, double value, double step);
    ~InputNumber() override;

    [[nodiscard]] const ObservableValue<Decimal>& valueProperty() const noexcept;
    [[nodiscard]] const Decimal& getValue() const noexcept;
    // Rounds `value` to the scale and shows it in plain text; a result
    // outside the bounds fails with "Value outside bounds" and changes
    // nothing. An absent value is a null error.
    void setValue(const Decimal& value);
    void setValue(const std::optional<Decimal>& value);
    void setValue(double value) { setValue(Decimal::fromDouble(value)); }

    // Rounds every value to `places` from now on, starting with the current
    // one: "Scale must be nonnegative"; "Rounded value outside bounds" when
    // the rounded value leaves the bounds (the scale then stays).
    void setScale(std::int32_t places);
    // -1 until a scale is set: values keep their own scale.
    [[nodiscard]] std::int32_t getScale() const noexcept { return scale_; }

    [[nodiscard]] const ObservableValue<bool>& draftValidProperty() const noexcept { return draftValid_; }
    [[nodiscard]] bool isDraftValid() const noexcept { return draftValid_.get(); }
    [[nodiscard]] const Decimal& getMinimum() const noexcept { return minimum_; }
    [[nodiscard]] const Decimal& getMaximum() const noexcept { return maximum_; }
    [[nodiscard]] const Decimal& getStep() const noexcept { return step_; }

    [[nodiscard]] QLineEdit& getEditor() const noexcept { return *lineEdit(); }
    [[nodiscard]] DecimalValueFactory& getValueFactory() const noexcept { return *factory_; }

    // Converts the editor's text and makes it the value; a text that does
    // not convert leaves the value and marks the draft invalid.
    void commitEditor();

    // Whether `text` may stand in the editor (the input filter).
    [[nodiscard]] static bool acceptsText(const QString& text);

    // Room for about ten digits beside the arrows.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void stepBy(int steps) override;
    [[nodiscard]] StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    QValidator::State validate(QString& input, int& position) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The wheel scrolls the page: a value changes only on purpose.
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setDraftValid(bool valid);
    // The arrows are buttons of their own at the right end, as the style
    // sheet's frame would draw the spin box's own ones without a look.
    void placeArrows();

    Decimal minimum_;
    Decimal maximum_;
    Decimal step_;
    std::int32_t scale_ = -1;
    Property<bool> draftValid_{this, "draftValid", true};
    std::unique_ptr<DecimalValueFactory> factory_;
    QToolButton* increment_;
    QToolButton* decrement_;
};

// The value source of one number input: its "value", its steps and its
// text converter, which read the input's bounds, step and scale at each use.
class InputNumber::DecimalValueFactory {
public:
    DecimalValueFactory(const InputNumber& input, Decimal value);
    DecimalValueFactory(const DecimalValueFactory&) = delete;
    DecimalValueFactory& operator=(const DecimalValueFactory&) = delete;

    [[nodiscard]] Property<Decimal>& valueProperty() noexcept { return value_; }
    [[nodiscard]] const Decimal& getValue() const noexcept { return value_.get(); }

    // value ± step × steps, rounded to the scale and held within the bounds
    // (a step past a bound stops at the bound, at the scale when one is set).
    void increment(int steps);
    void decrement(int steps);

    // `value` rounded half up to the input's scale, when one is set.
    [[nodiscard]] Decimal scaled(const Decimal& value) const;

    // The converter: parses (a DecimalFormatError for what is not a
    // decimal), rounds to the scale and fails with "Value outside bounds"
    // outside them.
    [[nodiscard]] Decimal fromString(const QString& text) const;
    [[nodiscard]] static QString toString(const Decimal& value);

private:
    // `value` rounded to the scale, moved back inside the bounds by one unit
    // of the last place where rounding carried it out.
    [[nodiscard]] Decimal bounded(const Decimal& value) const;

    const InputNumber& input_;
    Property<Decimal> value_;
};

}  // namespace vesk::ui::component
