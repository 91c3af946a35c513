#pragma once

#include <utility>
#include <vector>

#include "ui/component/node_extension.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/tree_view.hpp"

namespace vesk::ui::component {

// The library's tree of values ("tree-view", "vesk-tree"): the root shown and
// expanded, and with setCheckable(true) a check box on every row. Checks
// propagate between parents and children (TreeItem) and stay on the items
// whether or not the boxes are shown.
template <OptionValue T>
class Tree final : public TreeView<T> {
public:
    explicit Tree(T rootValue = T{}) : Tree(TreeItem<T>::make(std::move(rootValue))) {}
    explicit Tree(typename TreeItem<T>::Ptr root) : TreeView<T>(std::move(root), true) {
        NodeExtension::of(*this).styleClass().add("vesk-tree");
    }

    void setCheckable(bool checkable) { this->setItemsCheckable(checkable); }
    [[nodiscard]] bool isCheckable() const noexcept { return this->treeModel().isCheckable(); }

    // The values of all checked items, breadth first from the root.
    [[nodiscard]] std::vector<T> getCheckedValues() const { return checkedValues(this->getRoot()); }
};

}  // namespace vesk::ui::component
