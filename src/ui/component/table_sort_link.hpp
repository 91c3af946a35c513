#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/property.hpp"
#include "ui/component/selection_link.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/table.hpp"
#include "ui/component/table_columns.hpp"
#include "ui/component/table_sort_state.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

// Joins a table's sort order, which header clicks change, with a sort state
// of the language: the first sort column's id and direction, or none. A
// requested state is applied without being reported back; each change the
// user makes is reported once, to the callback of the last update. The link
// is also the way the table's columns are rebuilt (columns()), so a rebuild is
// not taken for a user's change: what the rebuild did to the sort order is
// reported once, after it.
template <typename T>
class TableSortLink final : public Closeable {
public:
    using State = std::optional<TableSortState>;
    using OnChange = typename SelectionLink<State>::OnChange;

    // On the UI thread; a null table is a null error.
    explicit TableSortLink(Table<T>* table)
        : table_(checkedTable(table)), link_(&table_, &published_, [this](const State& state) { apply(state); }) {
        orderListener_ = ScopedSubscription(table_.getSortOrder().addListener([this](const auto&) { observe(); }));
        observe();
    }

    // Sorts the table by `state` unless it already sorts so, and makes
    // `onChange` the receiver of the user's changes. A column id that names
    // no column fails with "Unknown sort column: " and the id, a column that
    // does not sort with "Column is not sortable: " and the id; the sort
    // order is then as it was.
    void update(const State& state, OnChange onChange) { link_.update(state, std::move(onChange)); }

    void unbind() { link_.unbind(); }

    // Rebuilds the table's columns (tableColumns), then reports what that did
    // to the sort state. Fails with "Sort link is closed" after close.
    void columns(const std::vector<TableColumnSpec<T>>& specs) {
        requireFxThread();
        if (closed_) {
            throw base::StateError(std::string("Sort link is closed"));
        }
        {
            const EchoGuard applying(applyingColumns_);
            tableColumns(table_, specs);
        }
        observe();
    }

    // The state last published from the table.
    [[nodiscard]] const State& state() const noexcept { return published_.get(); }

    void close() override {
        requireFxThread();
        if (closed_) {
            return;
        }
        closed_ = true;
        orderListener_.cancel();
        typeListener_.cancel();
        observed_.reset();
        link_.close();
    }

private:
    static Table<T>& checkedTable(Table<T>* table) {
        requireFxThread();
        if (table == nullptr) {
            throw base::MissingValueError();
        }
        return *table;
    }

    // Follows the sort type of the first sort column.
    void observe() {
        typeListener_.cancel();
        const auto& order = table_.getSortOrder();
        observed_ = order.empty() ? nullptr : order.items().front();
        if (observed_) {
            typeListener_ =
                ScopedSubscription(observed_->sortType().addListener([this](SortType, SortType) { publish(); }));
        }
        publish();
    }

    void publish() {
        if (applyingColumns_) {
            return;
        }
        published_.set(observed_ ? State(TableSortState(observed_->id(),
                                                        observed_->sortType().get() == SortType::DESCENDING))
                                 : State());
    }

    void apply(const State& state) {
        if (!state) {
            table_.getSortOrder().clear();
            return;
        }
        const auto& columns = table_.getColumns().items();
        const auto found = std::find_if(columns.begin(), columns.end(),
                                        [&state](const auto& column) { return column->id() == state->columnId(); });
        if (found == columns.end()) {
            throw base::ArgumentError("Unknown sort column: " + state->columnId().toStdString());
        }
        const std::shared_ptr<TableColumn> column = *found;
        if (!column->isSortable()) {
            throw base::ArgumentError("Column is not sortable: " + state->columnId().toStdString());
        }
        column->sortType().set(state->descending() ? SortType::DESCENDING : SortType::ASCENDING);
        table_.getSortOrder().setAll({column});
        table_.sort();
    }

    Table<T>& table_;
    Property<State> published_{"sortState"};
    SelectionLink<State> link_;
    ScopedSubscription orderListener_;
    ScopedSubscription typeListener_;
    std::shared_ptr<TableColumn> observed_;
    bool applyingColumns_ = false;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
