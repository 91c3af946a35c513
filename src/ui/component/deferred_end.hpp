#pragma once

#include <memory>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace vesk::ui::component {

// Ends `object` once control is back in the event loop: for a pop-up that is
// let go of from inside one of its own handlers (its hide reported, one of
// its buttons pressed). Without an application object it ends at once.
template <typename T>
void endLater(std::unique_ptr<T> object) {
    if (object == nullptr) {
        return;
    }
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [ending = std::shared_ptr<T>(std::move(object))] {}, Qt::QueuedConnection);
    }
}

}  // namespace vesk::ui::component
