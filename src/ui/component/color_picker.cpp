/*
 * Keeps one colour with opacity in step with two controls, a button that holds the opaque colour
 * and a slider that holds the opacity. An edit in either control is joined with the other's
 * present state and written to value_. The listener on value_ then writes both controls back, and
 * updating_ stops that echo from counting as a new edit.
 */
#include "ui/component/color_picker.hpp"

#include <QtGui/QPainter>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QHBoxLayout>

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// Converting to RGB first gives results one colour model; QColor's equality compares the model
// too, so the same red held as HSV would count as different.
QColor withOpacity(const QColor& color, double opacity) {
    QColor joined = color.toRgb();
    joined.setAlphaF(static_cast<float>(opacity));
    return joined;
}

}  // namespace

ColorPicker::ColorPicker() : picker_(new Swatch(Qt::white)), slider_(new Slider(0.0, 1.0, 1.0)) {
    slider_->setAccessibleName(QStringLiteral("Opacity"));
    slider_->setShowTickMarks(true);
    slider_->setMaximumWidth(120);
    picker_->colorProperty().addListener([this](const QColor&, const QColor& color) {
        if (!updating_ && color.isValid()) {
            value_.set(withOpacity(color, slider_->getValue()));
        }
    });
    slider_->valueProperty().addListener([this](double, double opacity) {
        if (!updating_) {
            value_.set(withOpacity(picker_->getColor(), opacity));
        }
    });
    value_.addListener([this](const QColor&, const QColor& color) {
        // Without the guard, going from opaque white to red at 0.5 would go wrong at the first
        // setter: the swatch listener would join red with the slider's old 1.0 and overwrite
        // value_.
        const EchoGuard guard(updating_);
        picker_->setColor(withOpacity(color, 1.0));
        slider_->setValue(color.alphaF());
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(picker_);
    row->addWidget(slider_);
    row->addStretch();
    NodeExtension::of(*this).styleClass().add("vesk-color-picker");
}

void ColorPicker::setValue(const QColor& color) {
    if (!color.isValid()) {
        throw base::MissingValueError();
    }
    value_.set(color);
}

ColorPicker::Swatch::Swatch(const QColor& color) : color_(this, "value", color) {
    NodeExtension::of(*this).styleClass().add("color-picker");
    setAccessibleName(QStringLiteral("Colour"));
    connectGuarded(this, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(getColor(), this);
        // A cancelled dialog returns an invalid colour, which leaves the present one in place.
        if (chosen.isValid()) {
            setColor(chosen);
        }
    });
    color_.addListener([this](const QColor&, const QColor&) { update(); });
}

void ColorPicker::Swatch::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(getColor());
    // The half pixel centres the one-pixel outline on whole pixels, so it stays sharp; at 44 by 28
    // the patch measures 31 by 15.
    painter.drawRoundedRect(QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5), 3, 3);
}

}  // namespace vesk::ui::component
