#pragma once

#include <utility>

#include <QtCore/QString>

#include "ui/component/property.hpp"
#include "ui/component/property_map.hpp"

namespace vesk::ui::component {

// The direction in which a column sorts its rows.
enum class SortType { ASCENDING, DESCENDING };

// The kind of the cells of a column: text computed from the row, or an empty
// cell that the owner of the table fills with a widget of its own.
enum class CellKind { TEXT, WIDGET };

// One column of a table: its id, header text, whether a header click may sort
// by it, its sort direction and its kind of cells. What a column computes from
// rows (its display text and comparator) is kept by the table's owner in the
// column's property map, so the column itself knows nothing of the row type.
// Shared by pointer: the table's column list and sort order hold the same
// columns, compared by identity.
class TableColumn final {
public:
    explicit TableColumn(QString id = {}) : id_(std::move(id)) {}
    TableColumn(const TableColumn&) = delete;
    TableColumn& operator=(const TableColumn&) = delete;

    [[nodiscard]] const QString& id() const noexcept { return id_; }
    void setId(QString id) { id_ = std::move(id); }

    // The header text.
    [[nodiscard]] const QString& text() const noexcept { return text_; }
    void setText(QString text) { text_ = std::move(text); }

    [[nodiscard]] bool isSortable() const noexcept { return sortable_; }
    void setSortable(bool sortable) noexcept { sortable_ = sortable; }

    // ASCENDING at first; a change re-sorts a table whose sort order holds the
    // column.
    [[nodiscard]] Property<SortType>& sortType() noexcept { return sortType_; }
    [[nodiscard]] const Property<SortType>& sortType() const noexcept { return sortType_; }

    [[nodiscard]] CellKind cellKind() const noexcept { return cellKind_; }
    void setCellKind(CellKind kind) noexcept { cellKind_ = kind; }

    [[nodiscard]] PropertyMap& properties() noexcept { return properties_; }
    [[nodiscard]] const PropertyMap& properties() const noexcept { return properties_; }

private:
    QString id_;
    QString text_;
    bool sortable_ = true;
    Property<SortType> sortType_{"sortType", SortType::ASCENDING};
    CellKind cellKind_ = CellKind::TEXT;
    PropertyMap properties_;
};

}  // namespace vesk::ui::component
