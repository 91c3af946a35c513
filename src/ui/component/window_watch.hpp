#pragma once

#include <functional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Whether a widget's window is showing, for the components that run only
// while they can be seen: `changed` is called when the widget moves into or
// out of a window and when that window is shown or hidden. Lives no longer
// than the widget; close() stops the watch for good.
class WindowWatch final : public QObject, public Closeable {
public:
    WindowWatch(QWidget& node, std::function<void()> changed);
    ~WindowWatch() override = default;

    // The widget's window exists and is shown.
    [[nodiscard]] bool isShowing() const;
    void close() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* window);

    QWidget& node_;
    std::function<void()> changed_;
    QPointer<QWidget> window_;
    ScopedSubscription windowListener_;
};

}  // namespace vesk::ui::component
