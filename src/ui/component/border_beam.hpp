#pragma once

#include <chrono>
#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/window_watch.hpp"

namespace vesk::ui::component {

// A dashed outline ("vesk-border-beam-path", 2 pixels in from every edge,
// click-through) over a piece of content whose dashes run round it: one dash
// of 35 then a gap of 200, moved by one period (235 pixels) every 4 seconds.
// The dashes move only while "animated" is on, motion is enabled for the
// beam, it is visible and its window is showing; otherwise they rest where
// they are, and the next run starts the cycle at offset 0 again.
class BorderBeam final : public StackPane, public Closeable {
public:
    static constexpr double STROKE_WIDTH = 2;
    static constexpr double DASH = 35;
    static constexpr double GAP = 200;
    static constexpr double PERIOD = DASH + GAP;
    static constexpr std::chrono::milliseconds CYCLE{4000};

    // The dashes run on `clock` (real time when none).
    explicit BorderBeam(QWidget* content, AnimationClock* clock = nullptr);
    ~BorderBeam() override;

    // The content at the bottom; the one replaced leaves (parent cleared).
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const noexcept { return content_; }

    [[nodiscard]] Property<bool>& animatedProperty() noexcept { return animated_; }
    void setAnimated(bool animated) { animated_.set(animated); }

    // Plays or stops the dashes by the four conditions.
    void updateMotion();
    [[nodiscard]] bool isRunning() const noexcept { return running_; }
    // The outline's dash offset in pixels: 0 to -235 over a cycle.
    [[nodiscard]] double dashOffset() const noexcept { return dashOffset_; }
    [[nodiscard]] QWidget& path() const noexcept;

    void setVisible(bool visible) override;
    // Ends the beam for good: the dashes stop and nothing starts them again;
    // the outline keeps its last size.
    void close() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Outline;

    void frame();

    std::unique_ptr<TimerClock> ownClock_;
    AnimationClock& clock_;
    Outline* path_;
    QPointer<QWidget> content_;
    Property<bool> animated_{this, "animated", true};
    double dashOffset_ = 0;
    std::chrono::milliseconds cycleStart_{0};
    bool running_ = false;
    bool closed_ = false;
    ConfigurationConnection connection_{this, [this] { updateMotion(); }};
    WindowWatch window_{*this, [this] { updateMotion(); }};
    ScopedSubscription animatedListener_;
};

}  // namespace vesk::ui::component
