#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/slider.hpp"

namespace vesk::ui::component {

// The range input ("vesk-range-slider"): a start and an end slider over the
// same bounds, laid over each other as two thumbs on one track, the stretch
// between them in the accent colour. A press moves the nearer thumb (the end
// one beyond a shared place, the start one before it) and drags it; each
// thumb keeps its own keyboard focus. A thumb dragged past the other is held
// at the other's value, so the start never passes the end.
class Slider::Range final : public Guarded<QWidget> {
public:
    // Fails with "Invalid range" unless minimum <= start <= end <= maximum
    // (a NaN fails too).
    Range(double minimum, double maximum, double start, double end);

    // Sets both values at once; fails with "Invalid range" for a start below
    // the start slider's minimum, an end below the start or above its
    // maximum, and changes nothing.
    void setRange(double start, double end);
    // Gives both sliders new bounds (their values are held within them);
    // fails with "Invalid range" when the minimum is above the maximum (or a
    // NaN) and changes nothing.
    void setBounds(double minimum, double maximum);

    [[nodiscard]] double getStart() const noexcept { return startSlider_->getValue(); }
    [[nodiscard]] double getEnd() const noexcept { return endSlider_->getValue(); }
    [[nodiscard]] Slider& startSlider() const noexcept { return *startSlider_; }
    [[nodiscard]] Slider& endSlider() const noexcept { return *endSlider_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The thumb a press at `x` takes.
    [[nodiscard]] Slider& nearer(int x) const;
    void drag(int x);

    Slider* startSlider_;
    Slider* endSlider_;
    QPointer<Slider> dragged_;
    bool adjusting_ = false;
};

}  // namespace vesk::ui::component
