/*
 * Tells its owner, through one callback, when a widget moves between windows or its window is
 * shown or hidden. The scene's listener keeps follow() on the current window, and an event filter
 * there catches Show and Hide. close() cancels the listener first, so nothing can attach the
 * filter again.
 */
#include "ui/component/window_watch.hpp"

#include <QtCore/QEvent>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

WindowWatch::WindowWatch(QWidget& node, std::function<void()> changed)
    : node_(node), changed_(std::move(changed)) {
    const auto& window = NodeExtension::of(node_).scene().window();
    windowListener_ = ScopedSubscription(window.addListener([this](QWidget*, QWidget* next) {
        // Switched before the callback, so that isShowing() already answers for the new window.
        follow(next);
        changed_();
    }));
    follow(window.get());
}

bool WindowWatch::isShowing() const { return window_ != nullptr && window_->isVisible(); }

void WindowWatch::close() {
    windowListener_.cancel();
    follow(nullptr);
}

void WindowWatch::follow(QWidget* window) {
    if (window_ == window) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        guarded(FailureSite::EVENT_HANDLER, [this] { changed_(); });
    }
    return false;
}

}  // namespace vesk::ui::component
