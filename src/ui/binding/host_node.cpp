#include "ui/binding/host_node.hpp"

#include <utility>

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

void HostNode::close() {
    laterOnUiThread([widget = widget_] {
        if (auto* closeable = dynamic_cast<component::Closeable*>(widget.data())) {
            closeable->close();
        }
    });
}

}  // namespace vesk::ui::binding
