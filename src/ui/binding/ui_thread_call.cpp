/*
 * Decides for each call whether it may run at once or must go to the thread of the Qt application
 * object, and carries results and failures back when the caller waits.
 */
#include "ui/binding/ui_thread_call.hpp"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "base/failure.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::binding {
namespace {

// The application object when the calling thread is not its thread.
QCoreApplication* remoteApplication() noexcept {
    QCoreApplication* const application = QCoreApplication::instance();
    // The thread test also guards the blocking call below: a blocking queued call to one's own
    // thread would deadlock.
    return application != nullptr && QThread::currentThread() != application->thread() ? application : nullptr;
}

}  // namespace

jvm::Ref onUiThread(const std::function<jvm::Ref()>& member) {
    QCoreApplication* const application = remoteApplication();
    if (application == nullptr) {
        return member();
    }
    jvm::Ref result;
    std::exception_ptr failure;
    // The lambda may capture locals by reference because the caller is blocked until it has run.
    const bool delivered = QMetaObject::invokeMethod(
        application,
        [&] {
            // An exception must not escape into Qt's event loop, so it is stored here and thrown
            // again on the calling thread.
            try {
                result = member();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!delivered) {
        throw base::StateError("The UI thread did not take the call");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

void laterOnUiThread(std::function<void()> action) {
    QCoreApplication* const application = remoteApplication();
    if (application == nullptr) {
        action();
        return;
    }
    component::runLater(QPointer<QObject>(application), std::move(action));
}

}  // namespace vesk::ui::binding
