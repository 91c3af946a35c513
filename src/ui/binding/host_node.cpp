#include "ui/binding/host_node.hpp"

#include <memory>
#include <utility>

#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include "jvm/host_failures.hpp"
#include "jvm/library.hpp"
#include "ui/binding/ui_thread_call.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/kept_widget.hpp"

namespace vesk::ui::binding {
namespace {

// Marks a widget a host object lends out, so a node made of it later (a pane
// handing back its child after Vesk let go of the borrowed node) is borrowed
// too, and its anchor never ends it: its host does.
constexpr const char* LENT = "vesk-lent";

// Where a widget keeps the node Vesk holds of it: a child object, which ends
// with the widget. It also ends a widget that loses its last parent while
// Vesk holds no node of it (an overlay handing back content Vesk let go of):
// nothing else would. It looks later, on the UI thread, outside the parent
// change, which may be one step of a move to another parent, and spares a
// widget a component keeps (kept_widget.hpp) until that one releases it, and
// one a host lends out.
class NodeAnchor final : public QObject {
public:
    NodeAnchor(QWidget& widget, const std::shared_ptr<HostNode>& node) : QObject(&widget), node_(node) {
        widget.installEventFilter(this);
    }
    [[nodiscard]] std::shared_ptr<HostNode> node() const { return node_.lock(); }
    void hold(const std::shared_ptr<HostNode>& node) { node_ = node; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() &&
            (event->type() == QEvent::ParentChange || event->type() == component::widgetReleasedEvent())) {
            lookLater();
        }
        return false;
    }

private:
    void lookLater() {
        if (looking_) {
            return;
        }
        looking_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                looking_ = false;
                auto& widget = static_cast<QWidget&>(*parent());
                if (widget.parent() == nullptr && node_.expired() && !component::isWidgetKept(widget) &&
                    !widget.property(LENT).toBool()) {
                    widget.deleteLater();
                }
            },
            Qt::QueuedConnection);
    }

    std::weak_ptr<HostNode> node_;
    bool looking_ = false;
};

NodeAnchor* anchorOf(const QWidget& widget) {
    for (QObject* const child : widget.children()) {
        if (auto* anchor = dynamic_cast<NodeAnchor*>(child)) {
            return anchor;
        }
    }
    return nullptr;
}

void anchor(QWidget& widget, const std::shared_ptr<HostNode>& node) {
    if (NodeAnchor* const found = anchorOf(widget)) {
        found->hold(node);
    } else {
        new NodeAnchor(widget, node);
    }
}

}  // namespace

HostNode::HostNode(std::shared_ptr<const jvm::Class> type, QWidget* widget, const Hold hold)
    : type_(std::move(type)), widget_(widget), hold_(hold) {}

HostNode::~HostNode() {
    // The last holder may let go on any thread: the deletion runs on the widget's.
    if (hold_ == Hold::OWNED && widget_ != nullptr && widget_->parent() == nullptr) {
        widget_->deleteLater();
    }
}

std::shared_ptr<HostNode> HostNode::made(std::shared_ptr<const jvm::Class> type, QWidget* widget, const Hold hold) {
    std::shared_ptr<HostNode> node = jvm::library().autoCloseable->isAssignableFrom(*type)
                                         ? std::make_shared<ClosableNode>(std::move(type), widget, hold)
                                         : std::make_shared<HostNode>(std::move(type), widget, hold);
    anchor(*widget, node);
    return node;
}

std::shared_ptr<HostNode> HostNode::held(QWidget& widget, std::shared_ptr<const jvm::Class> type, const Hold hold) {
    if (const NodeAnchor* const found = anchorOf(widget)) {
        if (std::shared_ptr<HostNode> node = found->node()) {
            return node;
        }
    }
    if (hold == Hold::BORROWED) {
        widget.setProperty(LENT, true);
    }
    return made(std::move(type), &widget, widget.property(LENT).toBool() ? Hold::BORROWED : hold);
}

std::shared_ptr<HostNode> HostNode::of(QWidget& widget, std::shared_ptr<const jvm::Class> type) {
    return held(widget, std::move(type), Hold::OWNED);
}

std::shared_ptr<HostNode> HostNode::borrowed(QWidget& widget, std::shared_ptr<const jvm::Class> type) {
    return held(widget, std::move(type), Hold::BORROWED);
}

QWidget& elementWidget(const jvm::Ref& value) {
    if (value == nullptr) {
        throw base::MissingValueError();
    }
    const auto* node = dynamic_cast<const HostNode*>(value.get());
    if (node == nullptr) {
        throw jvm::castFailure(value->hostClass().binaryName(), "javafx.scene.Node");
    }
    return node->as<QWidget>();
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
