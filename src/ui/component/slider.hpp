#pragma once

#include <vector>

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtWidgets/QSlider>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The library's horizontal slider ("slider", "vesk-slider") over a double
// range. The value is kept within [min, max]: a value set outside, or left
// outside by a new bound, is moved to the nearer bound (listeners see the
// value set, then the bound). The Qt slider shows the value in steps of a
// thousandth of the range; a drag stores the value of the step reached.
class Slider final : public Guarded<QSlider> {
public:
    class Range;

    Slider() : Slider(0.0, 100.0, 0.0) {}
    Slider(double min, double max, double value);

    [[nodiscard]] Property<double>& minProperty() noexcept { return min_; }
    [[nodiscard]] Property<double>& maxProperty() noexcept { return max_; }
    [[nodiscard]] Property<double>& valueProperty() noexcept { return value_; }
    [[nodiscard]] double getValue() const noexcept { return value_.get(); }
    void setValue(double value) { value_.set(value); }
    void setMin(double min) { min_.set(min); }
    void setMax(double max) { max_.set(max); }
    // Tick marks under the track at min, at each multiple of MAJOR_TICK_UNIT
    // between, and at max.
    void setShowTickMarks(bool show);
    // The values at the major ticks written under the track.
    void setShowTickLabels(bool show);
    [[nodiscard]] bool isShowTickLabels() const noexcept { return showTickLabels_; }
    // The values of the ticks, from min up to max, and their labels.
    [[nodiscard]] std::vector<double> tickValues() const;
    [[nodiscard]] QStringList tickLabels() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr int STEPS = 1000;
    static constexpr double MAJOR_TICK_UNIT = 25.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clamp();
    void showValue();
    void placeTicks();
    [[nodiscard]] int labelHeight() const;
    // The track and the thumb where they are drawn (above any labels).
    [[nodiscard]] QRect grooveRect() const;
    [[nodiscard]] QRect handleRect() const;
    // The value of the step a thumb centred at `x` stands for, as a drag
    // stores it.
    [[nodiscard]] double valueAt(int x) const;

    Property<double> min_;
    Property<double> max_;
    Property<double> value_;
    bool syncing_ = false;
    bool showTickLabels_ = false;
    // A thumb of a range: its track is drawn by the range, once for both.
    bool thumbOnly_ = false;
};

}  // namespace vesk::ui::component
