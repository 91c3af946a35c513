#pragma once

#include <functional>

#include <QtCore/QObject>
#include <QtCore/QPointer>

// The UI thread is the thread of the application object (the Qt GUI thread).
namespace vesk::ui::component {

// True on the UI thread; false on every thread while there is no application
// object.
[[nodiscard]] bool isFxThread() noexcept;

// Fails with the state error "JavaFX application thread required" off the UI
// thread.
void requireFxThread();

// Posts `action` to run later on the UI thread, in posting order, inside the
// failure boundary, and only if `context` still exists then. May be called
// from any thread; the guard must have been taken on the UI thread (a QPointer
// may be copied anywhere, but made only where its object cannot end
// meanwhile). Without an application object the action is dropped.
void runLater(const QPointer<QObject>& context, std::function<void()> action);

// The same for a caller on the UI thread.
void runLater(QObject& context, std::function<void()> action);

}  // namespace vesk::ui::component
