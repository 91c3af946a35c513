#include "ui/binding/tree_calls.hpp"

#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "jvm/host_failures.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/tree_children.hpp"
#include "ui/component/tree_links.hpp"

namespace vesk::ui::binding {
namespace {

// A host list argument or result: another object is a cast failure.
std::shared_ptr<jvm::List> listOf(const jvm::Ref& value) {
    if (value == nullptr) {
        return nullptr;
    }
    auto list = std::dynamic_pointer_cast<jvm::List>(value);
    if (list == nullptr) {
        throw jvm::castFailure(value->hostClass().binaryName(), "java.util.List");
    }
    return list;
}

jvm::Ref hostList(const std::vector<HostValue>& values) {
    std::vector<jvm::Ref> elements;
    elements.reserve(values.size());
    for (const HostValue& value : values) {
        elements.push_back(value.ref());
    }
    return std::make_shared<jvm::ArrayList>(std::move(elements));
}

}  // namespace

std::shared_ptr<HostNode> treeOf(const jvm::Ref& rootValue) {
    return HostNode::create<HostTree>(uiClasses().tree, HostValue(rootValue));
}

void treeChildren(const std::shared_ptr<HostNode>& tree, const std::shared_ptr<jvm::Function>& childrenOf) {
    HostTree& widget = requiredNode<HostTree>(tree);
    if (childrenOf == nullptr) {
        throw base::MissingValueError();
    }
    component::treeChildren<HostValue>(widget, [&childrenOf](const HostValue& value) {
        const auto children = listOf(childrenOf->apply(value.ref()));
        return children ? hostValues(children) : std::vector<HostValue>();
    });
}

std::shared_ptr<HostLink> treeSelection(const std::shared_ptr<HostNode>& tree) {
    return HostLink::over(
        uiClasses().treeSelectionLink, tree, component::treeSelected(&requiredNode<HostTree>(tree)),
        [](const jvm::Ref& value) { return HostValue(value); }, [](const HostValue& value) { return value.ref(); });
}

std::shared_ptr<HostLink> treeChecks(const std::shared_ptr<HostNode>& tree) {
    return HostLink::over(
        uiClasses().treeCheckLink, tree,
        std::make_unique<component::TreeCheckLink<HostValue>>(&requiredNode<HostTree>(tree)),
        [](const jvm::Ref& value) { return hostValues(listOf(value)); }, hostList);
}

}  // namespace vesk::ui::binding
