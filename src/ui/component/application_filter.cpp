#include "ui/component/application_filter.hpp"

#include <utility>

#include <QtCore/QCoreApplication>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

ApplicationFilter::ApplicationFilter(Filter filter) : filter_(std::move(filter)) {
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationFilter::~ApplicationFilter() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool ApplicationFilter::eventFilter(QObject* watched, QEvent* event) {
    bool consumed = false;
    // A copy: the filter may end this object (a pop-up that hides itself).
    const Filter filter = filter_;
    guarded(FailureSite::EVENT_HANDLER, [&] { consumed = filter(*watched, *event); });
    return consumed;
}

}  // namespace vesk::ui::component
