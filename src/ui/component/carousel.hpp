#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/window_watch.hpp"

namespace vesk::ui::component {

// One slide of a list at a time ("vesk-carousel"); each newly shown slide
// enters from 24 pixels to the right. With auto-play on it moves to the next
// slide every 5000 ms, wrapping, but only while motion is enabled for it, it
// is visible, its window is showing and it has at least two slides; every
// slide change starts the period again. The carousel owns its slides while
// they are in the list; a slide removed from it leaves (parent cleared).
class Carousel final : public StackPane, public Closeable {
public:
    static constexpr std::chrono::milliseconds INTERVAL{5000};
    static constexpr double ENTER_OFFSET = 24;

    // Auto-play runs on `clock` (real time when none); the slides' entrance
    // on their own motion.
    explicit Carousel(std::vector<QWidget*> slides = {}, AnimationClock* clock = nullptr);
    ~Carousel() override;

    // The live list; every change shows the current slide again.
    [[nodiscard]] ObservableList<QWidget*>& getSlides() noexcept { return *slides_; }
    [[nodiscard]] int getIndex() const noexcept { return index_.get(); }
    [[nodiscard]] const ObservableValue<int>& indexProperty() const noexcept { return index_; }
    // The index error "Index out of range: " and the value below 0 or not
    // below the number of slides; without slides only 0 is taken.
    void setIndexValue(int index);
    // As setIndexValue(), except that without slides every index fails.
    void setIndex(int index);
    // The next slide, after the last the first; nothing without slides.
    void next();
    // The previous slide, before the first the last; nothing without slides.
    void previous();

    [[nodiscard]] Property<bool>& autoPlayProperty() noexcept { return autoPlay_; }
    void setAutoPlay(bool autoPlay) { autoPlay_.set(autoPlay); }
    [[nodiscard]] bool isAutoPlaying() const noexcept { return timerRunning_; }

    // The slide on show, or null.
    [[nodiscard]] QWidget* shownSlide() const noexcept { return shown_; }
    [[nodiscard]] Motion* motion() const noexcept { return motion_.get(); }

    void setVisible(bool visible) override;
    // UI thread only. Auto-play stops for good; the slides stay and still
    // change on request.
    void close() override;

private:
    void adopt(const std::vector<QWidget*>& slides);
    void showCurrent();
    void updateTimer();
    void frame();

    std::unique_ptr<TimerClock> ownClock_;
    AnimationClock& clock_;
    std::unique_ptr<Motion> motion_;
    std::shared_ptr<ObservableList<QWidget*>> slides_ = ObservableList<QWidget*>::make();
    Property<int> index_{this, "index", 0};
    Property<bool> autoPlay_{this, "autoPlay", false};
    QWidget* shown_ = nullptr;
    std::chrono::milliseconds periodStart_{0};
    bool timerRunning_ = false;
    bool closed_ = false;
    ConfigurationConnection connection_{this, [this] { updateTimer(); }};
    WindowWatch window_{*this, [this] { updateTimer(); }};
    std::vector<ScopedSubscription> listeners_;
};

}  // namespace vesk::ui::component
