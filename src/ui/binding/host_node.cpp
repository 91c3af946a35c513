#include "ui/binding/host_node.hpp"

#include <utility>

#include "jvm/library.hpp"
#include "ui/binding/ui_thread_call.hpp"
#include "ui/component/closeable.hpp"

namespace vesk::ui::binding {

HostNode::HostNode(std::shared_ptr<const jvm::Class> type, QWidget* widget)
    : type_(std::move(type)), widget_(widget) {}

HostNode::~HostNode() {
    // The last holder may let go on any thread: the deletion runs on the widget's.
    if (widget_ != nullptr && widget_->parent() == nullptr) {
        widget_->deleteLater();
    }
}

std::shared_ptr<HostNode> HostNode::made(std::shared_ptr<const jvm::Class> type, QWidget* widget) {
    if (jvm::library().autoCloseable->isAssignableFrom(*type)) {
        return std::make_shared<ClosableNode>(std::move(type), widget);
    }
    return std::make_shared<HostNode>(std::move(type), widget);
}

void HostNode::closeWidgetLater() const {
    // A copy of the guard: one made here could race with the widget's end.
    laterOnUiThread([widget = widget_] {
        if (auto* closeable = dynamic_cast<component::Closeable*>(widget.data())) {
            closeable->close();
        }
    });
}

}  // namespace vesk::ui::binding
