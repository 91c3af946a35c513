/*
 * Presents a pane's child widgets as a changeable list that stores no elements of its own. Each
 * operation reads the children from Qt again, so changes made elsewhere show at the next call.
 * Adding and removing work by changing a widget's parent.
 */
#include "ui/binding/host_children.hpp"

#include <utility>

#include "base/failure.hpp"
#include "jvm/host_failures.hpp"
#include "ui/binding/ui_classes.hpp"

namespace vesk::ui::binding {
namespace {

void checkIndex(std::int32_t index, std::size_t length) {
    if (index < 0 || static_cast<std::size_t>(index) >= length) {
        throw jvm::indexFailure(index, static_cast<std::int64_t>(length));
    }
}

}  // namespace

HostChildren::HostChildren(std::shared_ptr<HostNode> pane) : pane_(std::move(pane)) {}

const jvm::Class& HostChildren::hostClass() const noexcept { return *uiClasses().paneChildren; }

std::vector<QWidget*> HostChildren::widgets() const {
    std::vector<QWidget*> found;
    if (QWidget* const pane = pane_->widget()) {
        for (QObject* const child : pane->children()) {
            // Children that are no widgets, such as layouts, and separate windows such as dialogs
            // are left out, so an index here can differ from one into Qt's own child list.
            if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow()) {
                found.push_back(widget);
            }
        }
    }
    return found;
}

std::int32_t HostChildren::size() const { return static_cast<std::int32_t>(widgets().size()); }

jvm::Ref HostChildren::get(std::int32_t index) const {
    const std::vector<QWidget*> children = widgets();
    checkIndex(index, children.size());
    return HostNode::of(*children[static_cast<std::size_t>(index)], uiClasses().node);
}

jvm::Ref HostChildren::set(std::int32_t index, jvm::Ref value) {
    // Removing first also checks the index, so set, unlike add, refuses an index equal to the
    // size.
    jvm::Ref replaced = removeAt(index);
    add(index, std::move(value));
    return replaced;
}

void HostChildren::add(std::int32_t index, jvm::Ref value) {
    QWidget& widget = elementWidget(value);
    auto& pane = pane_->as<QWidget>();
    std::vector<QWidget*> children = widgets();
    std::erase(children, &widget);
    // An index equal to the number of other children is allowed and appends.
    if (index < 0 || static_cast<std::size_t>(index) > children.size()) {
        throw jvm::indexFailure(index, static_cast<std::int64_t>(children.size()));
    }
    // Qt keeps children in the order they came: the ones after the new
    // position come again after it.
    widget.setParent(&pane);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    widget.show();
    // Inserting x at 1 into [a, b, c] first gives [a, b, c, x]; attaching b and c again then gives
    // [a, x, b, c].
    for (auto after = children.begin() + index; after != children.end(); ++after) {
        (*after)->setParent(nullptr);
        (*after)->setParent(&pane);
        (*after)->show();
    }
    changedLength();
}

jvm::Ref HostChildren::removeAt(std::int32_t index) {
    const std::vector<QWidget*> children = widgets();
    checkIndex(index, children.size());
    QWidget* const widget = children[static_cast<std::size_t>(index)];
    // The node given back holds the widget now: it ends with the last holder.
    std::shared_ptr<HostNode> removed = HostNode::of(*widget, uiClasses().node);
    widget->setParent(nullptr);
    changedLength();
    return removed;
}

// Lists made by separate calls for one pane show the same children, as none keeps a copy.
std::shared_ptr<HostChildren> childrenOf(const HostNode& pane) {
    return std::make_shared<HostChildren>(HostNode::of(pane.as<QWidget>(), uiClasses().pane));
}

}  // namespace vesk::ui::binding
