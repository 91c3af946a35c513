#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/tree.hpp"
#include "ui/component/tree_item.hpp"

namespace vesk::ui::component {

// What a value's children are, in order.
template <OptionValue T>
using ChildrenOf = std::function<std::vector<T>(const T&)>;

namespace detail {

// The item of `value` with its whole subtree; `path` holds the values of its
// ancestors, root first.
template <OptionValue T>
typename TreeItem<T>::Ptr buildItem(const T& value, const ChildrenOf<T>& childrenOf, std::vector<T>& path) {
    for (const T& ancestor : path) {
        if (ancestor == value) {
            throw base::ArgumentError(std::string("tree contains a cycle"));
        }
    }
    path.push_back(value);
    std::vector<typename TreeItem<T>::Ptr> children;
    for (const T& child : childrenOf(value)) {
        children.push_back(buildItem(child, childrenOf, path));
    }
    path.pop_back();
    return TreeItem<T>::make(value, std::move(children));
}

template <OptionValue T>
bool sameShape(const TreeItem<T>& left, const TreeItem<T>& right) {
    if (!(left.value() == right.value()) || left.children().size() != right.children().size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.children().size(); ++index) {
        if (!sameShape(*left.children()[index], *right.children()[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

// Builds the item tree below the tree's root value from `childrenOf` and
// shows it, unless it has the same values in the same shape as the tree
// shown (which then keeps its items, checks and selection). A value that
// reappears among its own ancestors is the argument error "tree contains a
// cycle", raised before anything changes.
template <OptionValue T>
void treeChildren(Tree<T>& tree, const ChildrenOf<T>& childrenOf) {
    std::vector<T> path;
    typename TreeItem<T>::Ptr root = detail::buildItem(tree.getRoot().value(), childrenOf, path);
    if (!detail::sameShape(*root, tree.getRoot())) {
        tree.setRoot(std::move(root));
    }
}

}  // namespace vesk::ui::component
