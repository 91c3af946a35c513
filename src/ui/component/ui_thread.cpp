/*
 * Ties work to the thread that owns the Qt application object. isFxThread compares the calling
 * thread with it, requireFxThread turns a mismatch into an exception, and runLater sends work
 * there through the application's event queue.
 */
#include "ui/component/ui_thread.hpp"

#include <string>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include "base/failure.hpp"
#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

bool isFxThread() noexcept {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void requireFxThread() {
    // Also thrown on whichever thread calls while there is no application object.
    if (!isFxThread()) {
        throw base::StateError(std::string("JavaFX application thread required"));
    }
}

// A queued call waits for the event loop even when posted from the UI thread, so the action does
// not run inside this call.
void runLater(const QPointer<QObject>& context, std::function<void()> action) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    // Queued onto the application object, which lives on the UI thread; the
    // guard is only read there.
    QMetaObject::invokeMethod(
        application,
        [context, action = std::move(action)] {
            if (context) {
                guarded(FailureSite::QUEUED_CALL, action);
            }
        },
        Qt::QueuedConnection);
}

void runLater(QObject& context, std::function<void()> action) {
    runLater(QPointer<QObject>(&context), std::move(action));
}

}  // namespace vesk::ui::component
