#pragma once

#include <memory>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace vesk::ui::component {

namespace detail {

// Holds an object until it is ended. A child of the application, so an
// application that ends before its queued call runs ends the object while it
// deletes its children: a queued call that owned the object itself would end
// it while Qt tears down its queued events under their lock, and a widget's
// destructor takes that lock again.
class PendingEnd final : public QObject {
public:
    PendingEnd(std::shared_ptr<void> object, QObject* application)
        : QObject(application), object_(std::move(object)) {}

private:
    std::shared_ptr<void> object_;
};

}  // namespace detail

// Ends `object` once control is back in the event loop: for a pop-up that is
// let go of from inside one of its own handlers (its hide reported, one of
// its buttons pressed). Without an application object it ends at once.
template <typename T>
void endLater(std::unique_ptr<T> object) {
    if (object == nullptr) {
        return;
    }
    if (QCoreApplication* application = QCoreApplication::instance()) {
        const QPointer<QObject> pending = new detail::PendingEnd(std::shared_ptr<T>(std::move(object)), application);
        QMetaObject::invokeMethod(application, [pending] { delete pending.data(); }, Qt::QueuedConnection);
    }
}

}  // namespace vesk::ui::component
