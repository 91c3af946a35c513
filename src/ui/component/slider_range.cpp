/*
 * Joins two sliders into one range input by drawing the shared track and routing the mouse for
 * both. The mouse handlers pick a thumb with nearer(), keep it in dragged_ and turn positions into
 * values in drag(). The value listeners then stop the moved thumb at the other one. setRange() and
 * setBounds() check their arguments first and then hold adjusting_, which silences those listeners
 * while the two sliders are briefly out of step.
 */
#include "ui/component/slider_range.hpp"

#include <cstdlib>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {
namespace {

[[noreturn]] void invalidRange() { throw base::ArgumentError(std::string("Invalid range")); }

// The condition is negated as a whole so that a NaN, which fails every comparison, is refused too.
// Returning the minimum lets the check sit inside the first member initializer.
double ordered(double minimum, double start, double end, double maximum) {
    if (!(minimum <= start && start <= end && end <= maximum)) {
        invalidRange();
    }
    return minimum;
}

}  // namespace

// The order is checked before either slider is built.
Slider::Range::Range(double minimum, double maximum, double start, double end)
    : startSlider_(new Slider(ordered(minimum, start, end, maximum), maximum, start)),
      endSlider_(new Slider(minimum, maximum, end)) {
    startSlider_->setAccessibleName(QStringLiteral("Range start"));
    endSlider_->setAccessibleName(QStringLiteral("Range end"));
    // With the end at 60, a start moved to 80 is set back to 60. That write calls the listener
    // again, but the values are then equal and it stops.
    startSlider_->valueProperty().addListener([this](double, double start) {
        if (!adjusting_ && start > endSlider_->getValue()) {
            startSlider_->setValue(endSlider_->getValue());
        }
    });
    endSlider_->valueProperty().addListener([this](double, double end) {
        if (!adjusting_ && startSlider_->getValue() > end) {
            endSlider_->setValue(startSlider_->getValue());
        }
    });
    // The stretch between the thumbs follows every value and bound.
    for (Slider* slider : {startSlider_, endSlider_}) {
        for (Property<double>* changed : {&slider->valueProperty(), &slider->minProperty(), &slider->maxProperty()}) {
            changed->addInvalidationListener([this] { update(); });
        }
    }
    // One cell for both: the end thumb lies above the start thumb, and the
    // range takes the presses for them.
    auto* cell = new QGridLayout(this);
    cell->setContentsMargins(0, 0, 0, 0);
    for (Slider* slider : {startSlider_, endSlider_}) {
        slider->thumbOnly_ = true;
        slider->setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->addWidget(slider, 0, 0);
    }
    NodeExtension::of(*this).styleClass().add("vesk-range-slider");
}

void Slider::Range::paintEvent(QPaintEvent*) {
    const QRect groove = startSlider_->grooveRect().translated(startSlider_->pos());
    const QRect from = startSlider_->handleRect().translated(startSlider_->pos());
    const QRect to = endSlider_->handleRect().translated(endSlider_->pos());
    const auto track = themedColour(*this, "-vesk-divider");
    const auto span = themedColour(*this, "-vesk-primary-filled-normal-background");
    // Theme colours are used only when both are found, so the track and the span never mix theme
    // and palette.
    const bool themed = isEnabled() && track && span;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themed ? *track : palette().color(QPalette::Mid));
    // QRect::right() is the last pixel inside the rectangle, so the edge of the groove is one
    // further.
    painter.drawRoundedRect(sliderTrack(from, groove.left(), groove.right() + 1), 2.0, 2.0);
    painter.setBrush(themed ? *span : palette().color(isEnabled() ? QPalette::Highlight : QPalette::Mid));
    painter.drawRect(sliderTrack(from, QRectF(from).center().x(), QRectF(to).center().x()));
}

Slider& Slider::Range::nearer(int x) const {
    const int start = startSlider_->handleRect().translated(startSlider_->pos()).center().x();
    const int end = endSlider_->handleRect().translated(endSlider_->pos()).center().x();
    // Thumbs on the same spot are equally far from any press, so the side decides: the start can
    // only go left from there and the end only right.
    if (start == end) {
        return x < start ? *startSlider_ : *endSlider_;
    }
    // A tie goes to the start: with centres at 40 and 60, a press at 50 takes the start thumb.
    return std::abs(x - start) <= std::abs(x - end) ? *startSlider_ : *endSlider_;
}

// `x` is in the range's coordinates and is shifted into the slider's own before it becomes a
// value. Without a thumb taken by a press this does nothing.
void Slider::Range::drag(int x) {
    if (dragged_ != nullptr) {
        dragged_->setValue(dragged_->valueAt(x - dragged_->x()));
    }
}

void Slider::Range::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        Guarded<QWidget>::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    dragged_ = &nearer(x);
    dragged_->setFocus(Qt::MouseFocusReason);
    drag(x);
    update();
}

void Slider::Range::mouseMoveEvent(QMouseEvent* event) {
    drag(event->position().toPoint().x());
    update();
}

void Slider::Range::mouseReleaseEvent(QMouseEvent* event) {
    drag(event->position().toPoint().x());
    dragged_ = nullptr;
    update();
}

void Slider::Range::setRange(double start, double end) {
    ordered(startSlider_->minProperty().get(), start, end, startSlider_->maxProperty().get());
    // Going from 10..20 to 50..60 writes the start while the end is still 20; without the guard
    // the listener would pull the start back to 20.
    const EchoGuard guard(adjusting_);
    startSlider_->setValue(start);
    endSlider_->setValue(end);
}

void Slider::Range::setBounds(double minimum, double maximum) {
    if (!(minimum <= maximum)) {
        invalidRange();
    }
    // Holding both values within the same bounds keeps their order; the
    // guards would fight the clamping of one slider before the other's.
    const EchoGuard guard(adjusting_);
    for (Slider* slider : {startSlider_, endSlider_}) {
        // The bound that makes room is written first, so the minimum never passes the maximum in
        // between: from 0..10 to 20..30 the maximum goes to 30 before the minimum goes to 20.
        if (minimum > slider->maxProperty().get()) {
            slider->setMax(maximum);
            slider->setMin(minimum);
        } else {
            slider->setMin(minimum);
            slider->setMax(maximum);
        }
    }
}

}  // namespace vesk::ui::component
