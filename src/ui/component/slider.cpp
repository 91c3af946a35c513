/*
 * Keeps a double value between two bounds and mirrors it on Qt's integer slider. A drag turns the
 * step into a value; a change of value or bound is first clamped, then shown as a step, with
 * syncing_ stopping that write from coming back as a drag. The tick values serve both the labels
 * and the painting, and the label row's height is added to the size hints and taken off again
 * wherever the track is measured.
 */
#include "ui/component/slider.hpp"

#include <algorithm>
#include <cmath>

#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QStylePainter>

#include "base/host_numbers.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {

Slider::Slider(double min, double max, double value)
    : Guarded<QSlider>(Qt::Horizontal), min_(this, "min", min), max_(this, "max", max), value_(this, "value", value) {
    setRange(0, STEPS);
    NodeExtension::of(*this).styleClass().addAll({"slider", "vesk-slider"});
    connectGuarded(static_cast<QAbstractSlider*>(this), &QAbstractSlider::valueChanged, this, [this](int step) {
        // Steps written by showValue are ignored, since storing them would round the value: on 0
        // to 100, 33.34 is shown at step 333 and would come back as 33.3.
        if (syncing_) {
            return;
        }
        const double span = max_.get() - min_.get();
        value_.set(min_.get() + span * step / STEPS);
    });
    value_.addListener([this](double, double) {
        clamp();
        showValue();
    });
    min_.addListener([this](double, double) {
        clamp();
        showValue();
        placeTicks();
    });
    max_.addListener([this](double, double) {
        clamp();
        showValue();
        placeTicks();
    });
    // Corrects an initial value too: bounds 0 and 100 with value 150 start at 100.
    clamp();
    showValue();
    placeTicks();
}

// Setting a bound runs the value listener again, so the corrected value is shown from there before
// the caller's own showValue repeats it.
void Slider::clamp() {
    const double value = value_.get();
    if (value < min_.get()) {
        value_.set(min_.get());
    } else if (value > max_.get()) {
        value_.set(max_.get());
    }
}

void Slider::showValue() {
    const double span = max_.get() - min_.get();
    // On 10 to 50 the value 20 is a quarter of the way, step 250. An empty range has no share to
    // compute and shows step 0.
    const int step = span > 0.0 ? base::roundHalfUpToInt((value_.get() - min_.get()) / span * STEPS) : 0;
    const EchoGuard guard(syncing_);
    // Qualified because Slider's own setValue would store the step number as the value.
    QSlider::setValue(std::clamp(step, 0, STEPS));
}

void Slider::setShowTickMarks(bool show) {
    setTickPosition(show ? QSlider::TicksBelow : QSlider::NoTicks);
    placeTicks();
}

void Slider::setShowTickLabels(bool show) {
    if (show != showTickLabels_) {
        showTickLabels_ = show;
        // Both size hints include the label row, so the layout has to ask for them again.
        updateGeometry();
        update();
    }
}

// On 0 to 100 a unit of 25 gives an interval of 250 steps. The minimum of 1 matters on very wide
// ranges, where rounding gives 0, which Qt takes as "choose an interval yourself".
void Slider::placeTicks() {
    const double span = max_.get() - min_.get();
    // Qt counts ticks in steps: a major unit is this share of the range.
    setTickInterval(span > 0.0 ? std::max(1, base::roundHalfUpToInt(MAJOR_TICK_UNIT / span * STEPS)) : STEPS);
}

// Bounds 10 and 60 give 10, 25, 50, 60: the first multiple is ceil(0.4) = 1, and 75 ends the loop.
// Multiples equal to a bound are skipped, so neither bound appears twice, and equal bounds give
// one value.
std::vector<double> Slider::tickValues() const {
    const double min = min_.get();
    const double max = max_.get();
    // Written as a negation so that a NaN bound also gives no ticks.
    if (!(max >= min)) {
        return {};
    }
    std::vector<double> values{min};
    // Counted, not summed, so no rounding drift; too fine a scale shows its
    // bounds only.
    const double first = std::ceil(min / MAJOR_TICK_UNIT);
    if ((max - min) / MAJOR_TICK_UNIT <= STEPS) {
        for (int i = 0;; ++i) {
            const double value = (first + i) * MAJOR_TICK_UNIT;
            if (!(value < max)) {
                break;
            }
            if (value > min) {
                values.push_back(value);
            }
        }
    }
    if (max > min) {
        values.push_back(max);
    }
    return values;
}

// Keeps the order and count of tickValues, because paintEvent pairs the two by index.
QStringList Slider::tickLabels() const {
    QStringList labels;
    for (const double value : tickValues()) {
        // Whole numbers without a fraction, as a scale is read.
        const bool whole = std::floor(value) == value && std::abs(value) < 1e15;
        labels.append(whole ? QString::number(value, 'f', 0) : QString::fromStdString(base::doubleText(value)));
    }
    return labels;
}

int Slider::labelHeight() const { return showTickLabels_ ? fontMetrics().height() + 2 : 0; }

QSize Slider::sizeHint() const { return QSlider::sizeHint() + QSize(0, labelHeight()); }

QSize Slider::minimumSizeHint() const { return QSlider::minimumSizeHint() + QSize(0, labelHeight()); }

QRect Slider::grooveRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Without this cut the style would lay the track out over the label row as well.
    option.rect.setHeight(option.rect.height() - labelHeight());
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRect Slider::handleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.rect.setHeight(option.rect.height() - labelHeight());
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

// The thumb's left edge travels the groove's width less its own, hence the half thumb taken off
// `x`. With a groove at 0 of width 220 and a thumb of 20, x = 60 is position 50 of 200, step 250.
// Positions past either end give that end's value.
double Slider::valueAt(int x) const {
    const QRect groove = grooveRect();
    const int thumb = handleRect().width();
    const int step = QStyle::sliderValueFromPosition(0, STEPS, x - groove.x() - thumb / 2, groove.width() - thumb);
    return min_.get() + (max_.get() - min_.get()) * step / STEPS;
}

void Slider::paintEvent(QPaintEvent* event) {
    const bool themed = themedColour(*this, "-vesk-divider").has_value();
    // Qt's own painting, ticks included, serves only a plain slider without labels, theme colour
    // or thumb-only mode.
    if (!showTickLabels_ && !themed && !thumbOnly_) {
        QSlider::paintEvent(event);
        return;
    }
    // The track in the space above the labels; the ticks are drawn here, at
    // the labels' places.
    const int labels = labelHeight();
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = thumbOnly_ ? QStyle::SC_SliderHandle : QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.rect.setHeight(option.rect.height() - labels);
    QStylePainter painter(this);
    const QRect groove = grooveRect();
    const QRect handle = handleRect();
    const bool painted = thumbOnly_ ? paintThemedSliderThumb(*this, painter, handle)
                                    : paintThemedSlider(*this, painter, groove, handle);
    // When the themed painting reports that it drew nothing, the style draws the same parts.
    if (!painted) {
        painter.drawComplexControl(QStyle::CC_Slider, option);
    }

    const double span = max_.get() - min_.get();
    const std::vector<double> values = tickValues();
    const QStringList texts = tickLabels();
    const int top = height() - labels;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const double value = values[static_cast<std::size_t>(i)];
        const int step = span > 0.0 ? base::roundHalfUpToInt((value - min_.get()) / span * STEPS) : 0;
        // The reverse of valueAt, so a tick lies under the middle of the thumb at that value: step
        // 250 in the same groove gives 10 + 50 = 60.
        const int centre = groove.x() + handle.width() / 2 +
                           QStyle::sliderPositionFromValue(0, STEPS, step, groove.width() - handle.width());
        if (showTickLabels_) {
            // A label wider than the widget starts at 0; the inner maximum keeps the upper limit
            // from falling below the lower one, which std::clamp does not allow.
            const int width = fontMetrics().horizontalAdvance(texts[i]);
            // The end labels stay inside the widget.
            const int left = std::clamp(centre - width / 2, 0, std::max(0, this->width() - width));
            painter.drawText(QRect(left, top, width, labels), Qt::AlignCenter, texts[i]);
        }
        if (tickPosition() != QSlider::NoTicks) {
            painter.drawLine(centre, top - 4, centre, top - 1);
        }
    }
}

}  // namespace vesk::ui::component
