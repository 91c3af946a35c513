#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/choice_link.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"
#include "ui/component/required.hpp"
#include "ui/component/selection_link.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/tree.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

// Links a tree's selected value with a binding. A value is looked up breadth
// first, so of equal values the one nearest the root (then the earlier one)
// is selected; the absent value clears the selection. A value the tree does
// not hold clears the selection too, and the absent value is then reported,
// so the binding follows what the tree shows.
template <OptionValue T>
class TreeSelectionLink final : public Closeable {
public:
    using Item = TreeItem<T>;
    using OnChange = std::function<void(const T&)>;

    explicit TreeSelectionLink(TreeView<T>* tree)
        : tree_(*base::requirePresent(tree, "tree")),
          link_(tree, &tree->selectedItemProperty(), [tree](Item* const& item) { tree->selectedItemProperty().set(item); }) {}

    void update(const T& value, OnChange onChange) {
        const OnChange report = base::requirePresent(std::move(onChange), "onChange");
        Item* const item = value == T{} ? nullptr : findValue(tree_.getRoot(), value);
        link_.update(item, [report](Item* const& selected) { report(selected == nullptr ? T{} : selected->value()); });
        if (item == nullptr && !(value == T{})) {
            report(T{});
        }
    }
    void unbind() { link_.unbind(); }
    void close() override { link_.close(); }

private:
    TreeView<T>& tree_;
    SelectionLink<Item*> link_;
};

// The selected value of a tree, linked to the language; a null tree is a
// null error.
template <OptionValue T>
[[nodiscard]] std::unique_ptr<TreeSelectionLink<T>> treeSelected(Tree<T>* tree) {
    return std::make_unique<TreeSelectionLink<T>>(required(tree));
}

// Links the checked values of a tree (breadth first) with a binding. The
// link follows a replaced item tree at every update without reporting what
// the new tree has checked. A request is applied breadth first, parents
// before their children, so a child's own entry decides its state after
// its parent's has propagated; when the propagation leaves the tree with
// other checked values than requested, that final list is reported once.
// The user's clicks are reported as they change the checked values (one
// click may report more than once, the last report being the final state).
template <OptionValue T>
class TreeCheckLink final : public Closeable {
public:
    using Item = TreeItem<T>;
    using Values = std::vector<T>;
    using OnChange = std::function<void(const Values&)>;

    explicit TreeCheckLink(Tree<T>* tree)
        : tree_((requireFxThread(), *base::requirePresent(tree, "tree"))),
          link_(tree, &published_, [this](const Values& values) { apply(values); }) {
        rewire();
    }

    // Closed: "Check link is closed"; an absent value in `values` is a null
    // error, raised before anything changes.
    void update(const Values& values, OnChange onChange) {
        requireFxThread();
        if (closed_) {
            throw base::StateError(std::string("Check link is closed"));
        }
        static_cast<void>(base::requirePresent(onChange, "onChange"));
        for (const T& value : values) {
            if (value == T{}) {
                throw base::MissingValueError();
            }
        }
        rewire();
        link_.update(values, [this, onChange = std::move(onChange)](const Values& checked) {
            if (!applying_) {
                onChange(checked);
            }
        });
    }

    void unbind() { link_.unbind(); }

    void close() override {
        requireFxThread();
        if (closed_) {
            return;
        }
        closed_ = true;
        listeners_.clear();
        items_.clear();
        wiredRoot_.reset();
        link_.close();
    }

private:
    void rewire() {
        const typename Item::Ptr root = tree_.rootPointer();
        if (root == wiredRoot_) {
            return;
        }
        const EchoGuard guard(applying_);
        listeners_.clear();
        items_.clear();
        wiredRoot_ = root;
        findBreadthFirst(*root, [this](Item& item) {
            items_.push_back(&item);
            listeners_.emplace_back(item.checkedProperty().addListener([this](bool, bool) { publish(); }));
            return false;
        });
        published_.set(tree_.getCheckedValues());
    }

    void apply(const Values& values) {
        {
            const EchoGuard guard(applying_);
            const ValueCounts<T> wanted(values);
            for (Item* item : items_) {
                item->setChecked(wanted.contains(item->value()));
            }
        }
        publish();
    }

    void publish() {
        if (applying_ || closed_) {
            return;
        }
        published_.set(tree_.getCheckedValues());
    }

    Tree<T>& tree_;
    Property<Values> published_{"checks"};
    ChoiceLink<Values> link_;
    typename Item::Ptr wiredRoot_;
    // The wired items, breadth first, and their listeners.
    std::vector<Item*> items_;
    std::vector<ScopedSubscription> listeners_;
    bool applying_ = false;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
