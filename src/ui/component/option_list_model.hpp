#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include <QtCore/QAbstractListModel>
#include <QtCore/QVariant>

#include "base/failure.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// A list of option values as a Qt item model, for the views and combo boxes
// of the option controls: one row per element, shown by its text form. Each
// change of the list becomes the matching row removal and insertion, so the
// views keep their selection and current row across other rows' changes.
//
// With a check function the rows show a check box ticked by it; the model
// never changes ticks itself (the owning control decides what a toggle does
// and calls refreshChecks()).
template <OptionValue T>
class OptionListModel final : public QAbstractListModel {
public:
    using Checked = std::function<bool(const T&)>;

    explicit OptionListModel(std::shared_ptr<const ReadOnlyList<T>> list, Checked checked = {},
                             QObject* parent = nullptr)
        : QAbstractListModel(parent), list_(base::requirePresent(std::move(list), "list")),
          checked_(std::move(checked)), rows_(list_->size()) {
        subscription_ = ScopedSubscription(list_->addListener([this](const ListChange<T>& change) { follow(change); }));
    }

    [[nodiscard]] const ReadOnlyList<T>& list() const noexcept { return *list_; }

    // The value of `row`; fails with an index error outside the list.
    [[nodiscard]] const T& valueAt(int row) const { return list_->at(static_cast<std::size_t>(row)); }

    // Tells the views that the check function's answers may have changed.
    void refreshChecks() {
        if (rows_ > 0) {
            emit dataChanged(index(0), index(static_cast<int>(rows_) - 1), {Qt::CheckStateRole});
        }
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_);
    }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        const auto row = static_cast<std::size_t>(index.row());
        if (!index.isValid() || row >= list_->size()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return optionText(list_->items()[row]);
        case Qt::CheckStateRole:
            if (checked_) {
                return checked_(list_->items()[row]) ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        default:
            return {};
        }
    }

private:
    // The list already holds its new contents; rows_ is the count the views
    // know, moved along with the removal and then the insertion.
    void follow(const ListChange<T>& change) {
        const auto from = static_cast<int>(change.from);
        if (!change.removed.empty()) {
            beginRemoveRows({}, from, from + static_cast<int>(change.removed.size()) - 1);
            rows_ -= change.removed.size();
            endRemoveRows();
        }
        if (change.addedSize > 0) {
            beginInsertRows({}, from, from + static_cast<int>(change.addedSize) - 1);
            rows_ += change.addedSize;
            endInsertRows();
        }
    }

    std::shared_ptr<const ReadOnlyList<T>> list_;
    Checked checked_;
    std::size_t rows_;
    ScopedSubscription subscription_;
};

}  // namespace vesk::ui::component
