#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include <QtCore/QItemSelectionModel>

#include "base/failure.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/required.hpp"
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
// differ. A selected row that is still there is selected again. A null table
// is a null error.
template <typename T>
void rows(Table<T>* table, const std::vector<T>& rows) {
    const std::optional<T> selected = selectedRow(*required(table));
    if (!table->getSource()) {
        table->setSource(ObservableList<T>::make(rows));
    } else if (table->getSource()->items() != rows) {
        table->getSource()->setAll(rows);
    } else {
        return;
    }
    if (selected && std::find(rows.begin(), rows.end(), *selected) != rows.end()) {
        selectRow(*table, *selected);
    }
}

}  // namespace vesk::ui::component
