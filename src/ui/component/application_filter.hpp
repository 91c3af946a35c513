#pragma once

#include <functional>

#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace vesk::ui::component {

// Sees every event of the application, before its receiver, for as long as
// it lives: for widgets that must act on input wherever it lands (a pop-up
// hiding on a press outside it, a drawer keeping Tab inside itself). The
// filter returns whether it consumed the event; it runs inside the failure
// boundary, and an event it failed on is not consumed. The filter may end
// its own ApplicationFilter. UI thread only.
class ApplicationFilter final : public QObject {
public:
    using Filter = std::function<bool(QObject& watched, QEvent& event)>;

    explicit ApplicationFilter(Filter filter);
    ApplicationFilter(const ApplicationFilter&) = delete;
    ApplicationFilter& operator=(const ApplicationFilter&) = delete;
    ~ApplicationFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Filter filter_;
};

}  // namespace vesk::ui::component
