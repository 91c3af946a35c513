#include "ui/component/adapter_host.hpp"

#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace vesk::ui::component {
namespace {

// Ends the host it is a child of when the host is left without a parent.
class EndWhenLetGo final : public QObject {
public:
    explicit EndWhenLetGo(QWidget& host) : QObject(&host), host_(host) { host.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &host_ && event->type() == QEvent::ParentChange && host_.parent() == nullptr) {
            host_.deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& host_;
};

}  // namespace

StackPane* adapterHost() {
    auto* host = new StackPane;
    new EndWhenLetGo(*host);
    return host;
}

}  // namespace vesk::ui::component
