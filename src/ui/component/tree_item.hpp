#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/observable_value.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// One node of a tree of option values with a check box state. A tree is
// built whole, children first (make() adopts them), and never changes shape
// afterwards: a control that shows another tree is given a new root. Items
// are compared by identity; their values by equality.
//
// Checks propagate: checking or clearing an item does the same to its whole
// subtree, and then every ancestor is checked when all its children are,
// indeterminate when some are (or are indeterminate themselves), and clear
// otherwise. Each state that changes is reported on its own, the item's
// subtree first (top down), then its ancestors (bottom up).
template <OptionValue T>
class TreeItem final {
public:
    using Ptr = std::shared_ptr<TreeItem>;

    // Fails with a null error for an absent child, and with the argument
    // error "Tree item already has a parent" for a child of another item.
    [[nodiscard]] static Ptr make(T value, std::vector<Ptr> children = {}) {
        Ptr item(new TreeItem(std::move(value)));
        for (std::size_t index = 0; index < children.size(); ++index) {
            TreeItem& child = *base::requirePresent(children[index], "child");
            if (child.parent_ != nullptr) {
                throw base::ArgumentError(std::string("Tree item already has a parent"));
            }
            child.parent_ = item.get();
            child.index_ = index;
        }
        item->children_ = std::move(children);
        return item;
    }

    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    [[nodiscard]] const T& value() const noexcept { return value_; }
    [[nodiscard]] TreeItem* parent() const noexcept { return parent_; }
    // The item's place among its parent's children (0 for a root).
    [[nodiscard]] std::size_t index() const noexcept { return index_; }
    [[nodiscard]] const std::vector<Ptr>& children() const noexcept { return children_; }

    // Whether `ancestor` is this item or lies on its parent chain.
    [[nodiscard]] bool isWithin(const TreeItem& ancestor) const noexcept {
        for (const TreeItem* item = this; item != nullptr; item = item->parent_) {
            if (item == &ancestor) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] const ObservableValue<bool>& checkedProperty() const noexcept { return checked_; }
    [[nodiscard]] const ObservableValue<bool>& indeterminateProperty() const noexcept { return indeterminate_; }
    [[nodiscard]] bool isChecked() const noexcept { return checked_.get(); }
    [[nodiscard]] bool isIndeterminate() const noexcept { return indeterminate_.get(); }

    // Checks or clears the item and its subtree, then settles the ancestors.
    void setChecked(bool checked) {
        setSubtree(checked);
        for (TreeItem* ancestor = parent_; ancestor != nullptr; ancestor = ancestor->parent_) {
            ancestor->settle();
        }
    }

private:
    explicit TreeItem(T value) : value_(std::move(value)) {}

    void setSubtree(bool checked) {
        indeterminate_.set(false);
        checked_.set(checked);
        for (const Ptr& child : children_) {
            child->setSubtree(checked);
        }
    }

    // The state that follows from the children's.
    void settle() {
        bool all = true;
        bool any = false;
        for (const Ptr& child : children_) {
            all = all && child->isChecked() && !child->isIndeterminate();
            any = any || child->isChecked() || child->isIndeterminate();
        }
        checked_.set(all);
        indeterminate_.set(!all && any);
    }

    T value_;
    TreeItem* parent_ = nullptr;
    std::size_t index_ = 0;
    std::vector<Ptr> children_;
    Property<bool> checked_{"checked", false};
    Property<bool> indeterminate_{"indeterminate", false};
};

// Visits `root` and its descendants breadth first (the root, then level by
// level, children in order) until `visit` returns true; returns the item it
// stopped at, or null.
template <OptionValue T, typename Visit>
TreeItem<T>* findBreadthFirst(TreeItem<T>& root, Visit visit) {
    std::deque<TreeItem<T>*> queue{&root};
    while (!queue.empty()) {
        TreeItem<T>* item = queue.front();
        queue.pop_front();
        if (visit(*item)) {
            return item;
        }
        for (const auto& child : item->children()) {
            queue.push_back(child.get());
        }
    }
    return nullptr;
}

// The first item breadth first whose value equals `value`, or null.
template <OptionValue T>
[[nodiscard]] TreeItem<T>* findValue(TreeItem<T>& root, const T& value) {
    return findBreadthFirst(root, [&value](const TreeItem<T>& item) { return item.value() == value; });
}

// The values of the checked items, breadth first.
template <OptionValue T>
[[nodiscard]] std::vector<T> checkedValues(TreeItem<T>& root) {
    std::vector<T> values;
    findBreadthFirst(root, [&values](const TreeItem<T>& item) {
        if (item.isChecked()) {
            values.push_back(item.value());
        }
        return false;
    });
    return values;
}

}  // namespace vesk::ui::component
