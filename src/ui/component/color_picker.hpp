#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"
#include "ui/component/slider.hpp"

namespace vesk::ui::component {

// Edits a colour with its opacity ("vesk-color-picker"): a swatch picks the
// red, green and blue, a slider ("Opacity", 0 to 1) beside it the opacity.
// "value" joins the two; the swatch always shows the opaque form.
class ColorPicker final : public QWidget {
public:
    class Swatch;

    // Opaque white.
    ColorPicker();

    [[nodiscard]] const ObservableValue<QColor>& valueProperty() const noexcept { return value_; }
    [[nodiscard]] const QColor& getValue() const noexcept { return value_.get(); }
    // An invalid colour (the absent one) is a null error; nothing changes.
    void setValue(const QColor& color);

    [[nodiscard]] Swatch& picker() const noexcept { return *picker_; }
    [[nodiscard]] Slider& opacitySlider() const noexcept { return *slider_; }

private:
    Swatch* picker_;
    Slider* slider_;
    Property<QColor> value_{this, "value", QColor(Qt::white)};
    bool updating_ = false;
};

// The colour button of the picker ("color-picker"): it shows its colour and
// opens the colour dialog when clicked.
class ColorPicker::Swatch final : public Guarded<QPushButton> {
public:
    explicit Swatch(const QColor& color);

    [[nodiscard]] Property<QColor>& colorProperty() noexcept { return color_; }
    [[nodiscard]] const QColor& getColor() const noexcept { return color_.get(); }
    void setColor(const QColor& color) { color_.set(color); }

    [[nodiscard]] QSize sizeHint() const override { return {44, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Property<QColor> color_;
};

}  // namespace vesk::ui::component
