#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/cascader.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property_map.hpp"
#include "ui/component/required.hpp"
#include "ui/component/segmented.hpp"
#include "ui/component/select.hpp"
#include "ui/component/select_multiple.hpp"
#include "ui/component/transfer.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/tree_select.hpp"

// The option controls' builders and option setters. Builders copy the
// options into a list the control owns, so later changes of the caller's
// list do not reach it; setters are called on every render and cost one
// comparison when the options are unchanged: no rebuild, no lost scroll
// position, no selection event. A null control is a null error.
namespace vesk::ui::component {

namespace detail {

// The option list a built select shows: the select itself only reads it.
template <OptionValue T>
inline const PropertyKey<std::shared_ptr<ObservableList<T>>> selectOptionsKey{"vesk-select-options"};

// The last options handed to a transfer (it holds them split in two sides).
template <OptionValue T>
inline const PropertyKey<std::vector<T>> transferOptionsKey{"vesk-transfer-options"};

// The last option tree a tree select was built from (it holds tree items).
inline const PropertyKey<std::vector<Cascader::Item>> treeOptionsKey{"vesk-tree-options"};

// The item of an option with the items of its children, in order; the
// label and the lazy flag are not carried.
inline TreeItem<QVariant>::Ptr treeItemOf(const Cascader::Item& option) {
    std::vector<TreeItem<QVariant>::Ptr> children;
    children.reserve(option.children().size());
    for (const Cascader::Item& child : option.children()) {
        children.push_back(treeItemOf(child));
    }
    return TreeItem<QVariant>::make(option.value(), std::move(children));
}

// A root without value over the options' items.
inline TreeItem<QVariant>::Ptr optionTree(const std::vector<Cascader::Item>& options) {
    std::vector<TreeItem<QVariant>::Ptr> items;
    items.reserve(options.size());
    for (const Cascader::Item& option : options) {
        items.push_back(treeItemOf(option));
    }
    return TreeItem<QVariant>::make(QVariant(), std::move(items));
}

// Replaces `list`'s contents in one change unless it already holds `options`.
template <typename T>
bool replaceUnlessEqual(ObservableList<T>& list, const std::vector<T>& options) {
    if (list.items() == options) {
        return false;
    }
    list.setAll(options);
    return true;
}

}  // namespace detail

template <OptionValue T>
[[nodiscard]] std::unique_ptr<Select<T>> select(const std::vector<T>& options) {
    auto list = ObservableList<T>::make(options);
    auto built = std::make_unique<Select<T>>(list);
    NodeExtension::of(*built).properties().put(detail::selectOptionsKey<T>, std::move(list));
    return built;
}

template <OptionValue T>
[[nodiscard]] std::unique_ptr<typename Select<T>::Multiple> selectMultiple(const std::vector<T>& options) {
    return std::make_unique<typename Select<T>::Multiple>(ObservableList<T>::make(options));
}

template <OptionValue T>
[[nodiscard]] std::unique_ptr<typename Select<T>::Searchable> selectSearchable(const std::vector<T>& options) {
    return std::make_unique<typename Select<T>::Searchable>(ObservableList<T>::make(options));
}

// A value the new options do not hold is cleared to the absent value, which
// the select's link then reports. A select not made by select() has no list
// of its own to replace: state error "Select was not built from options".
template <OptionValue T>
void selectOptions(Select<T>* select, const std::vector<T>& options) {
    Select<T>& target = *required(select);
    auto* const list = NodeExtension::of(target).properties().get(detail::selectOptionsKey<T>);
    if (list == nullptr) {
        throw base::StateError(std::string("Select was not built from options"));
    }
    if (!detail::replaceUnlessEqual(**list, options)) {
        return;
    }
    if (std::find(options.begin(), options.end(), target.getValue()) == options.end()) {
        target.setValue(T{});
    }
}

// The multiple select drops chosen items that are no longer options.
template <OptionValue T>
void multipleOptions(typename Select<T>::Multiple* select, const std::vector<T>& options) {
    detail::replaceUnlessEqual(required(select)->getOptions(), options);
}

// The searchable select filters the new options with its current search.
template <OptionValue T>
void searchableOptions(typename Select<T>::Searchable* select, const std::vector<T>& options) {
    detail::replaceUnlessEqual(required(select)->getOptions(), options);
}

// The cascader resets on any change of its root options.
inline void cascaderOptions(Cascader* cascader, const std::vector<Cascader::Item>& options) {
    detail::replaceUnlessEqual(required(cascader)->getItems(), options);
}

// A tree select over the options' values (their labels are not shown).
[[nodiscard]] inline std::unique_ptr<TreeSelect<QVariant>> treeSelect(const std::vector<Cascader::Item>& options) {
    auto built = std::make_unique<TreeSelect<QVariant>>(detail::optionTree(options));
    NodeExtension::of(*built).properties().put(detail::treeOptionsKey, options);
    return built;
}

// Compared with the option tree the control was last built from, labels and
// lazy flags included; a new tree keeps an equal value chosen.
inline void treeOptions(TreeSelect<QVariant>* select, const std::vector<Cascader::Item>& options) {
    TreeSelect<QVariant>& target = *required(select);
    PropertyMap& properties = NodeExtension::of(target).properties();
    if (const auto* memo = properties.get(detail::treeOptionsKey); memo != nullptr && *memo == options) {
        return;
    }
    target.setRootItem(detail::optionTree(options));
    properties.put(detail::treeOptionsKey, options);
}

template <OptionValue T>
void segmentedItems(Segmented<T>* control, const std::vector<T>& items) {
    detail::replaceUnlessEqual(required(control)->getItems(), items);
}

// Compared with the options last handed over, since the transfer holds them
// split into its available and chosen sides.
template <OptionValue T>
void transferOptions(Transfer<T>* transfer, const std::vector<T>& options) {
    Transfer<T>& target = *required(transfer);
    PropertyMap& properties = NodeExtension::of(target).properties();
    if (const auto* memo = properties.get(detail::transferOptionsKey<T>); memo != nullptr && *memo == options) {
        return;
    }
    target.setItems(options);
    properties.put(detail::transferOptionsKey<T>, options);
}

}  // namespace vesk::ui::component
