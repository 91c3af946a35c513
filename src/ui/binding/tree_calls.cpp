/*
 * Wraps trees of host values in host nodes, fills them from a guest function, and makes the links
 * over their selection and checks. No state is kept here: the tree lives in its node, and the
 * class of each node or link comes from uiClasses().
 */
#include "ui/binding/tree_calls.hpp"

#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/tree_children.hpp"
#include "ui/component/tree_links.hpp"

namespace vesk::ui::binding {

std::shared_ptr<HostNode> treeOf(const jvm::Ref& rootValue) {
    return HostNode::create<HostTree>(uiClasses().tree, HostValue(rootValue));
}

void treeChildren(const std::shared_ptr<HostNode>& tree, const std::shared_ptr<jvm::Function>& childrenOf) {
    HostTree& widget = requiredNode<HostTree>(tree);
    if (childrenOf == nullptr) {
        throw base::MissingValueError();
    }
    // The lambda refers to the caller's function pointer, so the builder may use it only until
    // this call returns. A null result becomes an empty vector, which makes that value a leaf.
    component::treeChildren<HostValue>(widget, [&childrenOf](const HostValue& value) {
        const auto children = hostListOf(childrenOf->apply(value.ref()));
        return children ? hostValues(children) : std::vector<HostValue>();
    });
}

std::shared_ptr<HostLink> treeSelection(const std::shared_ptr<HostNode>& tree) {
    return HostLink::over(
        uiClasses().treeSelectionLink, tree, component::treeSelected(&requiredNode<HostTree>(tree)),
        [](const jvm::Ref& value) { return HostValue(value); }, [](const HostValue& value) { return value.ref(); });
}

std::shared_ptr<HostLink> treeChecks(const std::shared_ptr<HostNode>& tree) {
    // The first conversion unpacks a host list into values for the tree, the second packs the
    // tree's values into a host list.
    return HostLink::over(
        uiClasses().treeCheckLink, tree,
        std::make_unique<component::TreeCheckLink<HostValue>>(&requiredNode<HostTree>(tree)),
        [](const jvm::Ref& value) { return hostValues(hostListOf(value)); }, hostList);
}

}  // namespace vesk::ui::binding
