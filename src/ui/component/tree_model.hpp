#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QVariant>

#include "base/failure.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/tree_item.hpp"

namespace vesk::ui::component {

// A tree of option items as a Qt item model: each item shown by its value's
// text form, with a check box while checkable. The root is the one top row,
// or, hidden, its children are the top rows. Check states come from the
// items and follow their changes; ticking a box checks the item (with its
// propagation). The model holds the tree for as long as it lives.
template <OptionValue T>
class TreeModel final : public QAbstractItemModel {
public:
    using Item = TreeItem<T>;

    TreeModel(typename Item::Ptr root, bool showRoot, QObject* parent = nullptr)
        : QAbstractItemModel(parent), root_(base::requirePresent(std::move(root), "root")), showRoot_(showRoot) {
        findBreadthFirst(*root_, [this](Item& item) {
            const auto changed = [this, &item](bool, bool) { stateChanged(item); };
            subscriptions_.emplace_back(item.checkedProperty().addListener(changed));
            subscriptions_.emplace_back(item.indeterminateProperty().addListener(changed));
            return false;
        });
    }

    [[nodiscard]] Item& root() const noexcept { return *root_; }

    [[nodiscard]] bool isCheckable() const noexcept { return checkable_; }
    void setCheckable(bool checkable) {
        if (checkable_ != checkable) {
            beginResetModel();
            checkable_ = checkable;
            endResetModel();
        }
    }

    // The index of `item`; invalid for the hidden root or an item of another
    // tree.
    [[nodiscard]] QModelIndex indexOf(const Item& item) const {
        if (!item.isWithin(*root_) || (&item == root_.get() && !showRoot_)) {
            return {};
        }
        return createIndex(static_cast<int>(&item == root_.get() ? 0 : item.index()), 0, const_cast<Item*>(&item));
    }

    // The item at `index`; the root for the invalid index.
    [[nodiscard]] Item& itemAt(const QModelIndex& index) const {
        return index.isValid() ? *static_cast<Item*>(index.internalPointer()) : *root_;
    }

    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (column != 0 || row < 0) {
            return {};
        }
        if (!parent.isValid() && showRoot_) {
            return row == 0 ? createIndex(0, 0, root_.get()) : QModelIndex();
        }
        const auto& children = itemAt(parent).children();
        const auto at = static_cast<std::size_t>(row);
        return at < children.size() ? createIndex(row, 0, children[at].get()) : QModelIndex();
    }

    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) {
            return {};
        }
        const Item* parent = itemAt(child).parent();
        return parent == nullptr ? QModelIndex() : indexOf(*parent);
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.column() > 0) {
            return 0;
        }
        if (!parent.isValid() && showRoot_) {
            return 1;
        }
        return static_cast<int>(itemAt(parent).children().size());
    }

    [[nodiscard]] int columnCount(const QModelIndex& = {}) const override { return 1; }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        const Item& item = itemAt(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return optionText(item.value());
        case Qt::CheckStateRole:
            if (!checkable_) {
                return {};
            }
            if (item.isIndeterminate()) {
                return Qt::PartiallyChecked;
            }
            return item.isChecked() ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) {
            return Qt::NoItemFlags;
        }
        const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return checkable_ ? flags | Qt::ItemIsUserCheckable : flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole || !checkable_) {
            return false;
        }
        itemAt(index).setChecked(value.toInt() == Qt::Checked);
        return true;
    }

private:
    void stateChanged(const Item& item) {
        const QModelIndex at = indexOf(item);
        if (checkable_ && at.isValid()) {
            emit dataChanged(at, at, {Qt::CheckStateRole});
        }
    }

    typename Item::Ptr root_;
    bool showRoot_;
    bool checkable_ = false;
    std::vector<ScopedSubscription> subscriptions_;
};

}  // namespace vesk::ui::component
