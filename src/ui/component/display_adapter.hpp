#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QObject>

#include "base/failure.hpp"
#include "ui/component/choice_link.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/required.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/table.hpp"

// The display adapter's table glue: replacing a table's rows on every render
// without disturbing what the user sees.
namespace vesk::ui::component {

// The row the table's selection holds, if any.
template <typename T>
[[nodiscard]] std::optional<T> selectedRow(const Table<T>& table) {
    const QItemSelectionModel* const selection = table.selectionModel();
    if (selection == nullptr) {
        return std::nullopt;
    }
    const QModelIndexList chosen = selection->selectedRows();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    const auto row = static_cast<std::size_t>(chosen.front().row());
    return row < table.getItems().size() ? std::optional<T>(table.getItems().at(row)) : std::nullopt;
}

// Selects the first shown row equal to `row`; false when none is.
template <typename T>
bool selectRow(Table<T>& table, const T& row) {
    const std::ptrdiff_t index = table.getItems().indexOf(row);
    if (index < 0) {
        return false;
    }
    table.selectRow(static_cast<int>(index));
    return true;
}

// Makes `rows` the table's rows: the first call gives the table a list of
// its own, later ones replace its contents in one change, and only when they
// differ. A selected row that is still there is selected again, else the
// selection is cleared; a watcher of the selection sees only the selection
// the replacement ends with. A null table is a null error.
template <typename T>
void rows(Table<T>* table, const std::vector<T>& rows) {
    const std::optional<T> selected = selectedRow(*required(table));
    if (table->getSource() && table->getSource()->items() == rows) {
        return;
    }
    table->replaceRowsInSteps([&] {
        if (!table->getSource()) {
            table->setSource(ObservableList<T>::make(rows));
        } else {
            table->getSource()->setAll(rows);
        }
        // Qt would leave the selection on whatever row took the gone one's
        // place: a row the user never picked.
        if (!selected || !selectRow(*table, *selected)) {
            table->clearSelection();
        }
    });
}

// The table's selected row, linked to the language: no row clears the
// selection, a row selects the first shown row equal to it. A row the table
// does not show clears the selection and no row is reported, so the binding
// follows the screen (as the tree's selection link does). The observed row
// follows the selection and every change of the rows under it (replaced,
// moved by sorting, gone).
template <typename T>
class TableSelectionLink final : public Closeable {
public:
    using Row = std::optional<T>;
    using OnChange = typename ChoiceLink<Row>::OnChange;

    // A null table is a null error.
    explicit TableSelectionLink(Table<T>* table)
        : table_(*required(table)), selected_("selectedItem", selectedRow(table_)),
          link_(&table_, &selected_, [this](const Row& row) { write(row); }) {
        const QAbstractItemModel* const model = table_.model();
        connectGuarded(table_.selectionModel(), &QItemSelectionModel::selectionChanged, watch_.get(),
                       [this] { follow(); });
        connectGuarded(model, &QAbstractItemModel::dataChanged, watch_.get(), [this] { follow(); });
        connectGuarded(model, &QAbstractItemModel::layoutChanged, watch_.get(), [this] { follow(); });
        connectGuarded(model, &QAbstractItemModel::modelReset, watch_.get(), [this] { follow(); });
        connectGuarded(model, &QAbstractItemModel::rowsInserted, watch_.get(), [this] { follow(); });
        connectGuarded(model, &QAbstractItemModel::rowsRemoved, watch_.get(), [this] { follow(); });
        replacing_ = ScopedSubscription(table_.replacingRows().addInvalidationListener([this] { follow(); }));
    }

    void update(const Row& row, OnChange onChange) { link_.update(row, std::move(onChange)); }
    void unbind() { link_.unbind(); }
    void close() override {
        link_.close();
        watch_.reset();
        replacing_.cancel();
    }
    [[nodiscard]] QWidget& node() const noexcept { return link_.node(); }

private:
    // The states inside a replacement of the rows are skipped: its end
    // follows once.
    void follow() {
        if (!table_.replacingRows().get()) {
            selected_.set(selectedRow(table_));
        }
    }

    void write(const Row& row) {
        if (!row || !selectRow(table_, *row)) {
            table_.clearSelection();
        }
    }

    Table<T>& table_;
    // The context of the table's connections: they end with it.
    std::unique_ptr<QObject> watch_ = std::make_unique<QObject>();
    Property<Row> selected_;
    ChoiceLink<Row> link_;
    ScopedSubscription replacing_;
};

template <typename T>
[[nodiscard]] std::unique_ptr<TableSelectionLink<T>> tableSelected(Table<T>* table) {
    return std::make_unique<TableSelectionLink<T>>(table);
}

}  // namespace vesk::ui::component
