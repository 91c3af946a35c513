#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QSet>
#include <QtCore/QString>

#include "base/failure.hpp"
#include "ui/component/required.hpp"
#include "ui/component/table.hpp"
#include "ui/component/table_column.hpp"
#include "ui/component/table_column_spec.hpp"

namespace vesk::ui::component {

// Builds the table's columns from the column descriptions, in order, reusing
// the column of each id the table has: its header text is the heading, its
// cells are the description's text or widget cells, and it sorts by the
// description's comparator (not at all without one). Columns that are gone or
// no longer sort leave the sort order; the rows are then sorted and every
// cell redrawn. Two descriptions with one id fail with "Duplicate column id: "
// and the id before anything changes.
template <typename T>
void tableColumns(Table<T>& table, const std::vector<TableColumnSpec<T>>& specs) {
    QSet<QString> ids;
    for (const auto& spec : specs) {
        if (ids.contains(spec.id())) {
            throw base::ArgumentError("Duplicate column id: " + spec.id().toStdString());
        }
        ids.insert(spec.id());
    }
    const auto& current = table.getColumns().items();
    std::vector<std::shared_ptr<TableColumn>> columns;
    columns.reserve(specs.size());
    for (const auto& spec : specs) {
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&spec](const auto& column) { return column->id() == spec.id(); });
        auto column = found == current.end() ? std::make_shared<TableColumn>(spec.id()) : *found;
        column->setText(spec.heading());
        column->setSortable(spec.comparator() != nullptr);
        column->setCellKind(spec.widget() ? CellKind::WIDGET : CellKind::TEXT);
        column->properties().put(TableColumnSpec<T>::KEY, spec);
        columns.push_back(std::move(column));
    }
    std::vector<std::shared_ptr<TableColumn>> sortOrder;
    for (const auto& column : table.getSortOrder().items()) {
        if (column->isSortable() && std::find(columns.begin(), columns.end(), column) != columns.end()) {
            sortOrder.push_back(column);
        }
    }
    if (current != columns) {
        table.getColumns().setAll(std::move(columns));
    }
    if (table.getSortOrder().items() != sortOrder) {
        table.getSortOrder().setAll(std::move(sortOrder));
    }
    table.sort();
    table.refresh();
}

// A text column of `table`'s row type, not yet added to it: the id (not
// blank, else "Column id is blank"), no header text, cells showing
// `display` of their row, not sortable. A null table is a null error.
template <typename T>
[[nodiscard]] std::shared_ptr<TableColumn> column(const Table<T>* table, const QString& id,
                                                  typename TableColumnSpec<T>::Display display) {
    static_cast<void>(required(table));
    TableColumnSpec<T> spec(id, QString(), std::move(display), nullptr, false);
    auto built = std::make_shared<TableColumn>(id);
    built->setSortable(false);
    built->properties().put(TableColumnSpec<T>::KEY, std::move(spec));
    return built;
}

}  // namespace vesk::ui::component
