/*
 * Lets the user edit a decimal number within bounds, by typing or in steps. The factory holds the
 * value, and the editor holds a draft that may differ from it until Enter, a loss of focus or a
 * step converts it. A typed or set value outside the bounds is refused, whereas a step is clamped
 * to them. Each change of the value is written back to the editor by a listener, and draftValid_
 * with the "invalid" pseudo-class tells whether the last commit failed.
 */
#include "ui/component/input_number.hpp"

#include <algorithm>

#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>

#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

const char* const INVALID_SETUP = "Invalid numeric bounds, initial value, or step";

bool within(const Decimal& value, const Decimal& minimum, const Decimal& maximum) {
    return value.compareTo(minimum) >= 0 && value.compareTo(maximum) <= 0;
}

// Hands the value back so that the check can run inside the constructor's initializer list, before
// the factory is made from it.
Decimal requireSetup(const Decimal& minimum, const Decimal& maximum, const Decimal& value, const Decimal& step) {
    if (minimum.compareTo(maximum) > 0 || !within(value, minimum, maximum) || step.signum() <= 0) {
        throw base::ArgumentError(std::string(INVALID_SETUP));
    }
    return value;
}

constexpr int ARROW_WIDTH = 18;

QToolButton* arrowButton(QWidget& parent, Qt::ArrowType arrow, const char* styleClass) {
    auto* button = new QToolButton(&parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // A click leaves the focus in the editor, so pressing an arrow does not set off the commit in
    // focusOutEvent(); stepBy() reads the draft itself.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    NodeExtension::of(*button).styleClass().add(styleClass);
    return button;
}

}  // namespace

InputNumber::InputNumber()
    : InputNumber(Decimal::parse("-1E+100"), Decimal::parse("1E+100"), Decimal(0), Decimal(1)) {}

InputNumber::InputNumber(double minimum, double maximum, double value, double step)
    : InputNumber(Decimal::fromDouble(minimum), Decimal::fromDouble(maximum), Decimal::fromDouble(value),
                  Decimal::fromDouble(step)) {}

InputNumber::InputNumber(const Decimal& minimum, const Decimal& maximum, const Decimal& value, const Decimal& step)
    : minimum_(minimum), maximum_(maximum), step_(step),
      factory_(std::make_unique<DecimalValueFactory>(*this, requireSetup(minimum, maximum, value, step))),
      increment_(arrowButton(*this, Qt::UpArrow, "increment-arrow-button")),
      decrement_(arrowButton(*this, Qt::DownArrow, "decrement-arrow-button")) {
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    connectGuarded(increment_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connectGuarded(decrement_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    QLineEdit& editor = getEditor();
    indentEditor(editor);
    editor.setText(DecimalValueFactory::toString(getValue()));
    // Any change of the text clears the invalid mark: a draft is judged only when it is committed.
    connectGuarded(&editor, &QLineEdit::textChanged, this, [this] { setDraftValid(true); });
    // The spin box shows every new value, whoever set it.
    factory_->valueProperty().addListener([this](const Decimal&, const Decimal& shown) {
        getEditor().setText(DecimalValueFactory::toString(shown));
    });
    NodeExtension::of(*this).styleClass().addAll({"spinner", "vesk-input-number"});
}

InputNumber::~InputNumber() = default;

const ObservableValue<Decimal>& InputNumber::valueProperty() const noexcept { return factory_->valueProperty(); }

const Decimal& InputNumber::getValue() const noexcept { return factory_->getValue(); }

void InputNumber::setValue(const Decimal& value) {
    // Rounding comes before the bounds check, so at scale 0 with maximum 10 a value of 10.4 that
    // rounds to 10 is accepted.
    const Decimal result = factory_->scaled(value);
    if (!within(result, minimum_, maximum_)) {
        throw base::ArgumentError(std::string("Value outside bounds"));
    }
    factory_->valueProperty().set(result);
    // Needed besides the listener, which need not run when the value stays the same: a draft "05"
    // over the value 5 still has to become "5".
    getEditor().setText(DecimalValueFactory::toString(result));
    setDraftValid(true);
}

void InputNumber::setValue(const std::optional<Decimal>& value) {
    if (!value) {
        throw base::MissingValueError();
    }
    setValue(*value);
}

void InputNumber::setScale(std::int32_t places) {
    if (places < 0) {
        throw base::ArgumentError(std::string("Scale must be nonnegative"));
    }
    // The current value is tried at the new scale first, so a failure leaves both scale and value
    // as they were. After that setValue() rounds to the same places and finds the value within
    // bounds.
    const Decimal rounded = getValue().withScale(places);
    if (!within(rounded, minimum_, maximum_)) {
        throw base::ArgumentError(std::string("Rounded value outside bounds"));
    }
    scale_ = places;
    setValue(rounded);
}

void InputNumber::commitEditor() {
    // A draft that does not convert leaves value and text alone and is only marked, so the user
    // can correct it.
    try {
        setValue(factory_->fromString(getEditor().text()));
    } catch (const base::Failure&) {
        setDraftValid(false);
    }
}

bool InputNumber::acceptsText(const QString& text) {
    // Every part is optional so that half-typed drafts such as "", "-" and "1." pass; a plus sign
    // or an exponent does not. Unlike "$", "\z" does not match before a final line break.
    static const QRegularExpression form(QStringLiteral("\\A-?[0-9]*(?:\\.[0-9]*)?\\z"));
    return form.match(text).hasMatch();
}

QSize InputNumber::sizeHint() const {
    QSize hint = QAbstractSpinBox::sizeHint();
    hint.rwidth() += fontMetrics().horizontalAdvance(QStringLiteral("-000000000")) + ARROW_WIDTH;
    return hint;
}

// An ignored event goes on to the parent, so scrolling a page with the pointer over the field does
// not change the number.
void InputNumber::wheelEvent(QWheelEvent* event) { event->ignore(); }

void InputNumber::resizeEvent(QResizeEvent* event) {
    // The base class lays out the editor first; placeArrows() then cuts it back to make room for
    // the arrows.
    QAbstractSpinBox::resizeEvent(event);
    placeArrows();
}

void InputNumber::changeEvent(QEvent* event) {
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        placeArrows();
    }
}

void InputNumber::placeArrows() {
    // Leaves one pixel free for the border. In a field of 120 by 30 the inside ends at x 118 and
    // is 28 high, so the arrows cover x 101 to 118, each 14 high, and the editor ends at 100 at
    // the latest. With an odd height the lower arrow gets the extra pixel.
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const int half = inside.height() / 2;
    increment_->setGeometry(inside.right() - ARROW_WIDTH + 1, inside.top(), ARROW_WIDTH, half);
    decrement_->setGeometry(inside.right() - ARROW_WIDTH + 1, inside.top() + half, ARROW_WIDTH, inside.height() - half);
    QRect editor = getEditor().geometry();
    editor.setRight(std::min(editor.right(), inside.right() - ARROW_WIDTH));
    getEditor().setGeometry(editor);
}

void InputNumber::setDraftValid(bool valid) {
    draftValid_.set(valid);
    NodeExtension::of(*this).pseudoClassStateChanged("invalid", !valid);
}

void InputNumber::stepBy(int steps) {
    // The draft is taken first; while it does not convert, no step is taken.
    try {
        // With the value 3, a draft of "7" and a step of 1, one step up gives 8, not 4. Text
        // outside the bounds also counts as not converting.
        factory_->valueProperty().set(factory_->fromString(getEditor().text()));
    } catch (const base::Failure&) {
        return;
    }
    if (steps >= 0) {
        factory_->increment(steps);
    } else {
        factory_->decrement(-steps);
    }
}

QValidator::State InputNumber::validate(QString& input, int&) const {
    // Only the form is checked while typing; bounds wait for the commit, since on the way to 15
    // with a minimum of 10 the draft is "1".
    return acceptsText(input) ? QValidator::Acceptable : QValidator::Invalid;
}

void InputNumber::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Commits before the base class handles the key, so whoever hears its editingFinished
        // signal finds the new value.
        commitEditor();
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void InputNumber::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    commitEditor();
    // Once the focus is gone no bad draft remains: a lone "-" is replaced by the last good value.
    if (!isDraftValid()) {
        getEditor().setText(DecimalValueFactory::toString(getValue()));
        setDraftValid(true);
    }
}

InputNumber::DecimalValueFactory::DecimalValueFactory(const InputNumber& input, Decimal value)
    : input_(input), value_(&input, "value", std::move(value)) {}

void InputNumber::DecimalValueFactory::increment(int steps) {
    value_.set(bounded(getValue() + input_.getStep() * Decimal(steps)));
}

void InputNumber::DecimalValueFactory::decrement(int steps) {
    value_.set(bounded(getValue() - input_.getStep() * Decimal(steps)));
}

Decimal InputNumber::DecimalValueFactory::scaled(const Decimal& value) const {
    return input_.getScale() >= 0 ? value.withScale(input_.getScale()) : value;
}

Decimal InputNumber::DecimalValueFactory::bounded(const Decimal& value) const {
    const Decimal& minimum = input_.getMinimum();
    const Decimal& maximum = input_.getMaximum();
    const Decimal clamped = value.compareTo(maximum) > 0 ? maximum : (value.compareTo(minimum) < 0 ? minimum : value);
    Decimal result = scaled(clamped);
    if (input_.getScale() >= 0) {
        const Decimal unit(1, input_.getScale());
        if (result.compareTo(maximum) > 0) {
            result = result - unit;
        } else if (result.compareTo(minimum) < 0) {
            result = result + unit;
        }
    }
    // No value at the scale lies within such narrow bounds: the bound itself.
    return within(result, minimum, maximum) ? result : clamped;
}

// Throws for a number outside the bounds instead of clamping it, so a typing mistake is not
// silently turned into a bound.
Decimal InputNumber::DecimalValueFactory::fromString(const QString& text) const {
    const Decimal result = scaled(Decimal::parse(text.toStdString()));
    if (!within(result, input_.getMinimum(), input_.getMaximum())) {
        throw base::ArgumentError(std::string("Value outside bounds"));
    }
    return result;
}

QString InputNumber::DecimalValueFactory::toString(const Decimal& value) {
    // Plain notation matters because acceptsText() allows no exponent, and the text shown here is
    // parsed again on the next commit or step.
    return QString::fromStdString(value.toPlainString());
}

}  // namespace vesk::ui::component
