#pragma once

#include <functional>
#include <memory>

#include <QtWidgets/QWidget>

#include "ui/component/observable_value.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// Knows the window a widget is in and tells when the widget or any of its
// ancestors is given a new parent, anywhere up the chain. The window is the
// widget's top-level ancestor (the widget itself when it has no parent) once
// that has become a real window, that is once it has been shown or given its
// native window; before that, and for a widget in a detached tree, there is
// none (null). Made on the UI thread; lives no longer than its widget.
class SceneTracker {
public:
    explicit SceneTracker(QWidget& widget);
    SceneTracker(const SceneTracker&) = delete;
    SceneTracker& operator=(const SceneTracker&) = delete;
    ~SceneTracker();

    [[nodiscard]] QWidget& widget() const noexcept { return widget_; }

    // The window, changing when a reparenting moves the widget to another one
    // (or out of every window) and when its top-level ancestor becomes one.
    [[nodiscard]] const ObservableValue<QWidget*>& window() const noexcept { return window_; }

    // Called after every reparenting of the widget or of an ancestor, after
    // the window has been brought up to date, whether or not it changed.
    Subscription addAncestorListener(std::function<void()> listener) const {
        return ancestorsMoved_.add(std::move(listener));
    }

private:
    class Watcher;

    void rewatch();
    void updateWindow();
    void moved();

    QWidget& widget_;
    Property<QWidget*> window_;
    detail::ListenerList<> ancestorsMoved_;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace vesk::ui::component
