#include "ui/binding/host_node.hpp"

#include <utility>

namespace vesk::ui::binding {

HostNode::HostNode(std::shared_ptr<const jvm::Class> type, QWidget* widget)
    : type_(std::move(type)), widget_(widget) {}

HostNode::~HostNode() {
    // The last holder may let go on any thread: the deletion runs on the widget's.
    if (widget_ != nullptr && widget_->parent() == nullptr) {
        widget_->deleteLater();
    }
}

}  // namespace vesk::ui::binding
