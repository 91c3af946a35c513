/*
 * Follows a widget's chain of parents through an event filter on each member. A parent change
 * leads to moved(), which watches the new chain, updates the window and only then tells the
 * listeners, so they see the new state. A new native window at the top leads to updateWindow()
 * alone.
 */
#include "ui/component/scene_tracker.hpp"

#include <vector>

#include <QtCore/QEvent>
#include <QtCore/QPointer>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// Filters the events of the widget and each ancestor: a reparenting of any of
// them, or the top-level ancestor getting its native window.
class SceneTracker::Watcher final : public QObject {
public:
    explicit Watcher(SceneTracker& tracker) : tracker_(tracker) {}
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher() override { unwatch(); }

    void watch(QWidget& widget) {
        widget.installEventFilter(this);
        // The QPointer becomes null when an ancestor is destroyed first, and unwatch() then skips
        // it.
        watched_.emplace_back(&widget);
    }

    void unwatch() noexcept {
        for (const auto& widget : watched_) {
            if (widget) {
                widget->removeEventFilter(this);
            }
        }
        watched_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::ParentChange) {
            guarded(FailureSite::EVENT_HANDLER, [&] { tracker_.moved(); });
        } else if (type == QEvent::WinIdChange && watched == tracker_.widget_.window()) {
            guarded(FailureSite::EVENT_HANDLER, [&] { tracker_.updateWindow(); });
        }
        // The filter only observes; returning false lets the event go on to its widget.
        return false;
    }

private:
    SceneTracker& tracker_;
    std::vector<QPointer<QWidget>> watched_;
};

SceneTracker::SceneTracker(QWidget& widget)
    : widget_(widget), window_("window", nullptr), watcher_(std::make_unique<Watcher>(*this)) {
    rewatch();
    updateWindow();
}

// Defined here because destroying the unique_ptr needs the complete Watcher type.
SceneTracker::~SceneTracker() = default;

void SceneTracker::rewatch() {
    // Without this, former ancestors that have left the chain would go on reporting their own
    // moves.
    watcher_->unwatch();
    for (QWidget* member = &widget_; member != nullptr; member = member->parentWidget()) {
        watcher_->watch(*member);
    }
}

void SceneTracker::updateWindow() {
    QWidget* top = widget_.window();
    // A top-level widget without a window handle does not count as a window yet, so the value is
    // null until it has one.
    window_.set(top->windowHandle() != nullptr ? top : nullptr);
}

void SceneTracker::moved() {
    rewatch();
    updateWindow();
    ancestorsMoved_.notify();
}

}  // namespace vesk::ui::component
