#pragma once

#include <chrono>

#include <QtCore/QPointer>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/lent_effect.hpp"
#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

// A progress bar ("progress-bar", parts "track" and "bar") that takes its
// progress as a fraction or as completed work out of a total; a negative
// progress makes it indeterminate, as it starts: then a short bar sweeps the
// track while it is shown.
class Progress final : public Guarded<QProgressBar> {
public:
    static constexpr int STEPS = 1000;
    static constexpr int HEIGHT = 8;
    static constexpr double SWEEP_SHARE = 0.3;
    static constexpr std::chrono::milliseconds SWEEP{1500};

    Progress();

    // "fraction must be between zero and one" unless finite and within 0..1.
    void setFraction(double fraction);
    // "work must satisfy zero <= completed <= positive total" otherwise.
    void setWork(int completed, int total);
    // Any value; a negative one makes the bar indeterminate, one above 1 is
    // shown full.
    void setProgress(double progress);
    [[nodiscard]] double getProgress() const noexcept { return progress_; }
    [[nodiscard]] bool isIndeterminate() const noexcept { return !(progress_ >= 0); }

    [[nodiscard]] QSize sizeHint() const override { return {160, HEIGHT}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {HEIGHT, HEIGHT}; }
    // Where the bar lies on the track.
    [[nodiscard]] QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeParts();
    void followSweep();

    double progress_ = -1.0;
    QWidget* track_;
    QWidget* bar_;
    TimerClock sweep_;
    bool sweeping_ = false;
};

// A busy spinner over a piece of content while "spinning" is on: the overlay
// covers the content, the 36 x 36 spinner in its centre with INDICATOR_MARGIN
// free around it (the spin is at least that large); the content stays in
// place and visible, faded to DIMMED so that the spinner reads above it (a
// content that carries a graphics effect of its own is left as it is). While
// off the overlay is out of view and of the layout.
class Spin final : public StackPane {
public:
    static constexpr int INDICATOR_SIZE = 36;
    static constexpr int INDICATOR_MARGIN = 16;
    static constexpr double DIMMED = 0.45;

    explicit Spin(QWidget* content);

    // The content at the bottom; the one replaced leaves (parent cleared).
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const noexcept { return content_; }

    [[nodiscard]] Property<bool>& spinningProperty() noexcept { return spinning_; }
    void setSpinning(bool spinning) { spinning_.set(spinning); }
    [[nodiscard]] bool isSpinning() const noexcept { return spinning_.get(); }

    [[nodiscard]] QWidget& overlay() const noexcept { return *overlay_; }
    [[nodiscard]] QWidget& indicator() const noexcept;

private:
    class Indicator;

    void dim();

    Property<bool> spinning_{this, "spinning", false};
    QPointer<QWidget> content_;
    LentEffect dimming_;
    StackPane* overlay_;
    Indicator* indicator_;
};

// Placeholder bars ("vesk-skeleton-bar", 16 high, 10 apart) shown while
// content loads; the last one is at most 65 % of the width, left-aligned.
class Skeleton final : public Guarded<QWidget> {
public:
    static constexpr int BAR_HEIGHT = 16;
    static constexpr int SPACING = 10;
    static constexpr double LAST_BAR_SHARE = 0.65;

    // "At least one line is required" below 1.
    explicit Skeleton(int lines);

    // The same error below 1 (nothing changes); the bars stay when there are
    // already `lines` of them.
    void setLines(int lines);
    [[nodiscard]] int lines() const;
    [[nodiscard]] QWidget& bar(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLastBar();
};

}  // namespace vesk::ui::component
