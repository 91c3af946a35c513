#pragma once

#include <memory>

#include "jvm/collections.hpp"
#include "jvm/functional.hpp"
#include "jvm/object.hpp"
#include "ui/binding/host_link.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/host_value.hpp"
#include "ui/component/tree.hpp"

// The trees the binding table makes: their values are host values, named by
// the host's equality as a select's options are.
namespace vesk::ui::binding {

using HostTree = component::Tree<HostValue>;

// A tree of the root value alone (any value, none too).
[[nodiscard]] std::shared_ptr<HostNode> treeOf(const jvm::Ref& rootValue);

// Builds the tree below its root from the guest's children function, which
// gives a host list of a value's children (none: no children; another object
// is a cast failure). A missing function is a null error.
void treeChildren(const std::shared_ptr<HostNode>& tree, const std::shared_ptr<jvm::Function>& childrenOf);

// The link over the tree's selected value, as the host class
// `TreeSelectionLink`: none is no selection.
[[nodiscard]] std::shared_ptr<HostLink> treeSelection(const std::shared_ptr<HostNode>& tree);

// The link over the tree's checked values, as the host class
// `TreeCheckLink`: the values travel as host lists, breadth first.
[[nodiscard]] std::shared_ptr<HostLink> treeChecks(const std::shared_ptr<HostNode>& tree);

}  // namespace vesk::ui::binding
