/*
 * Shows one widget of an observable list at a time and can step through them on a clock. Changes
 * of the list or the index lead to showCurrent(), which puts the old slide away, brings in the new
 * one with a fresh motion and calls updateTimer(). That method decides whether the clock runs, and
 * changes of auto-play, visibility, configuration and window go to it too.
 */
#include "ui/component/carousel.hpp"


#include "base/failure.hpp"
#include "ui/component/index_range.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
Carousel::Carousel(std::vector<QWidget*> slides, AnimationClock* clock)
    : ownClock_(clock == nullptr ? std::make_unique<TimerClock>() : nullptr),
      clock_(clock == nullptr ? *ownClock_ : *clock) {
    NodeExtension::of(*this).styleClass().add("vesk-carousel");
    adopt(slides);
    slides_->addAll(std::move(slides));
    listeners_.emplace_back(slides_->addListener([this](const ListChange<QWidget*>& change) {
        for (QWidget* removed : change.removed) {
            // A slide still in the list at another place, or already given another parent, must
            // keep the parent it has.
            if (!slides_->contains(removed) && removed->parentWidget() == this) {
                if (removed == shown_) {
                    removeChild(*removed);
                    // Without this, showCurrent() would take the removed slide back as a hidden
                    // child.
                    shown_ = nullptr;
                } else {
                    removed->setParent(nullptr);
                }
            }
        }
        adopt({slides_->begin() + static_cast<std::ptrdiff_t>(change.from),
               slides_->begin() + static_cast<std::ptrdiff_t>(change.addedEnd())});
        showCurrent();
    }));
    listeners_.emplace_back(index_.addListener([this](int, int) { showCurrent(); }));
    listeners_.emplace_back(autoPlay_.addListener([this](bool, bool) { updateTimer(); }));
    connection_.connect();
    showCurrent();
}

Carousel::~Carousel() {
    // The clock may belong to the caller and outlive the carousel, while its callback holds this.
    if (timerRunning_) {
        clock_.stop();
    }
}

void Carousel::adopt(const std::vector<QWidget*>& slides) {
    for (QWidget* slide : slides) {
        if (slide == nullptr) {
            throw base::MissingValueError();
        }
        if (slide->parentWidget() != this) {
            slide->setParent(this);
            slide->hide();
        }
    }
}

void Carousel::setIndexValue(int index) {
    requireRestingIndex(index, slides_->size());
    index_.set(index);
}

void Carousel::setIndex(int index) {
    requireItemIndex(index, slides_->size());
    index_.set(index);
}

void Carousel::next() {
    if (!slides_->empty()) {
        index_.set((index_.get() + 1) % static_cast<int>(slides_->size()));
    }
}

void Carousel::previous() {
    if (!slides_->empty()) {
        const auto count = static_cast<int>(slides_->size());
        // Adding count keeps the dividend from going negative: with 3 slides at index 0, (0 + 3 -
        // 1) % 3 gives 2, the last slide.
        index_.set((index_.get() + count - 1) % count);
    }
}

void Carousel::showCurrent() {
    if (motion_) {
        motion_->close();
        motion_.reset();
    }
    if (shown_ != nullptr) {
        removeChild(*shown_);
        shown_->setParent(this);
        shown_->hide();
        shown_ = nullptr;
    }
    if (slides_->empty()) {
        index_.set(0);
        updateTimer();
        return;
    }
    const auto count = static_cast<int>(slides_->size());
    if (index_.get() >= count) {
        // The change of the index shows the slide.
        index_.set(count - 1);
        return;
    }
    shown_ = slides_->at(static_cast<std::size_t>(index_.get()));
    insertChild(*shown_);
    shown_->show();
    motion_ = std::make_unique<Motion>(shown_, nullptr, [this](const QWidget&) {
        return ConfigurationConnection::resolve(this).motionEnabled();
    });
    motion_->enter(ENTER_OFFSET, 0);
    updateTimer();
}

void Carousel::updateTimer() {
    // A running clock is stopped first, so each call that passes the check below begins a full new
    // period, even 4900 ms into the old one.
    if (timerRunning_) {
        timerRunning_ = false;
        clock_.stop();
    }
    if (closed_ || !autoPlay_.get() || !ConfigurationConnection::resolve(this).motionEnabled() || isHidden() ||
        !window_.isShowing() || slides_->size() < 2) {
        return;
    }
    periodStart_ = clock_.now();
    timerRunning_ = true;
    clock_.start([this] { frame(); });
}

void Carousel::frame() {
    // A running clock requires two or more slides, so next() changes the index; its listener then
    // restarts the period, and periodStart_ needs no reset here.
    if (clock_.now() - periodStart_ >= INTERVAL) {
        next();
    }
}

void Carousel::setVisible(bool visible) {
    StackPane::setVisible(visible);
    updateTimer();
}

void Carousel::close() {
    requireFxThread();
    if (closed_) {
        return;
    }
    // Set before updateTimer(), which reads it: that call stops the clock and later ones cannot
    // start it again.
    closed_ = true;
    if (motion_) {
        motion_->close();
    }
    updateTimer();
    connection_.close();
    window_.close();
}

}  // namespace vesk::ui::component
