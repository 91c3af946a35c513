#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QString>

#include "base/failure.hpp"
#include "ui/component/filtered_list.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/sorted_list.hpp"
#include "ui/component/table_base.hpp"
#include "ui/component/table_cell_slot.hpp"
#include "ui/component/table_column_spec.hpp"

namespace vesk::ui::component {

// The data table ("vesk-table"): rows of type T from a source list that the
// table owns, shown through a filtered view (every row passes) and a sorted
// view of that, which follows the sort order. Columns are built from
// TableColumnSpec<T>s (tableColumns, table_columns.hpp); the visible widget
// cells are reported as TableCellSlot<T>s to the slots consumer, which answers
// with one widget per slot (cellNodes). UI thread only.
template <typename T>
class Table final : public TableBase {
public:
    using Slots = std::vector<TableCellSlot<T>>;
    // Receives every changed slot list with its generation, which the answer
    // names.
    using SlotsConsumer = std::function<void(const Slots& slotList, std::uint64_t generation)>;

    Table() = default;

    // Null before the first setSource and after close.
    [[nodiscard]] const std::shared_ptr<ObservableList<T>>& getSource() const noexcept { return source_; }

    // Makes `source` the table's rows, shown through new views of it in the
    // current sort order. A null source is a null error.
    void setSource(std::shared_ptr<ObservableList<T>> source) {
        source_ = std::move(base::requirePresent(source, "source"));
        itemsListener_.cancel();
        filtered_ = std::make_shared<FilteredList<T>>(source_);
        sorted_ = std::make_shared<SortedList<T>>(filtered_, comparator(sortKeys_));
        itemsListener_ = ScopedSubscription(sorted_->addListener([this](const ListChange<T>& change) {
            rowsReplaced(change.from, change.removed.size(), change.addedSize);
        }));
        rowsReset();
    }

    // The rows as shown: the sorted view, or an empty list without a source.
    [[nodiscard]] const ReadOnlyList<T>& getItems() const noexcept {
        return sorted_ ? static_cast<const ReadOnlyList<T>&>(*sorted_) : *noItems_;
    }

    // Makes `consumer` the receiver of slot lists (none: nobody) and asks for
    // a computation.
    void cellSlots(SlotsConsumer consumer) {
        consumer_ = std::move(consumer);
        requestSlots();
    }

    // The stored slot list: the one last reported, in slot order.
    [[nodiscard]] const Slots& storedSlots() const noexcept { return storedSlots_; }

    void sort() override {
        if (isClosed()) {
            return;
        }
        std::vector<SortKey> keys;
        for (const auto& column : getSortOrder().items()) {
            const auto* spec = column->properties().get(TableColumnSpec<T>::KEY);
            if (column->isSortable() && spec != nullptr && spec->comparator() != nullptr) {
                keys.push_back(SortKey{*spec, column->sortType().get() == SortType::DESCENDING});
            }
        }
        // The sorted view keeps itself in order: only a new order re-sorts.
        if (keys == sortKeys_) {
            return;
        }
        sortKeys_ = std::move(keys);
        if (sorted_) {
            sorted_->setComparator(comparator(sortKeys_));
        }
    }

    // Releases the table: no consumer, every widget leaves, no rows, no
    // columns, no source. Posted computations then do nothing. Idempotent.
    void close() override {
        if (isClosed()) {
            return;
        }
        consumer_ = nullptr;
        storedSlots_.clear();
        itemsListener_.cancel();
        sorted_.reset();
        filtered_.reset();
        source_.reset();
        closeCells();
    }

private:
    struct SortKey {
        TableColumnSpec<T> spec;
        bool descending;
        bool operator==(const SortKey&) const = default;
    };

    // The rows in the order of `keys`, the first deciding first; none: the
    // source order.
    static typename SortedList<T>::Comparator comparator(const std::vector<SortKey>& keys) {
        if (keys.empty()) {
            return {};
        }
        return [keys](const T& a, const T& b) {
            for (const SortKey& key : keys) {
                const int ranked = (*key.spec.comparator())(a, b);
                if (ranked != 0) {
                    const int sign = ranked < 0 ? -1 : 1;
                    return key.descending ? -sign : sign;
                }
            }
            return 0;
        };
    }

    [[nodiscard]] std::size_t rowCount() const noexcept override { return getItems().size(); }

    [[nodiscard]] QString cellText(std::size_t index, const TableColumn& column) const override {
        const auto* spec = column.properties().get(TableColumnSpec<T>::KEY);
        return spec == nullptr ? QString() : spec->display()(getItems().items()[index]);
    }

    bool storeSlots(const std::vector<WidgetCell>& cells) override {
        const auto& rows = getItems().items();
        Slots next;
        next.reserve(cells.size());
        for (const WidgetCell& cell : cells) {
            next.emplace_back(cell.column->id(), static_cast<std::int32_t>(cell.index), rows[cell.index]);
        }
        if (next == storedSlots_) {
            return false;
        }
        storedSlots_ = std::move(next);
        return true;
    }

    bool reportSlots() override {
        if (!consumer_) {
            return false;
        }
        // Copies: the consumer may replace itself or close the table.
        const SlotsConsumer consumer = consumer_;
        const Slots report = storedSlots_;
        consumer(report, slotGeneration());
        return true;
    }

    std::shared_ptr<ObservableList<T>> source_;
    std::shared_ptr<FilteredList<T>> filtered_;
    std::shared_ptr<SortedList<T>> sorted_;
    const std::shared_ptr<const ObservableList<T>> noItems_ = ObservableList<T>::make();
    ScopedSubscription itemsListener_;
    std::vector<SortKey> sortKeys_;
    Slots storedSlots_;
    SlotsConsumer consumer_;
};

}  // namespace vesk::ui::component
