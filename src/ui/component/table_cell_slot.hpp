#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include <QtCore/QString>

#include "base/component.hpp"
#include "base/failure.hpp"
#include "base/record_text.hpp"

namespace vesk::ui::component {

// A row type that can be absent (a pointer): tables refuse absent rows where
// a row is required.
template <typename T>
constexpr bool nullableRow = std::is_pointer_v<T> || base::component::IsSharedPtr<T>::value;

template <typename T>
void requireRow(const T& row) {
    if constexpr (nullableRow<T>) {
        if (!row) {
            throw base::MissingValueError();
        }
    }
}

// One visible widget cell of a table: the widget column's id, the row's index
// in the table's items (0-based) and the row shown there.
template <typename T>
class TableCellSlot final {
public:
    // An absent row is a null error.
    TableCellSlot(QString columnId, std::int32_t index, T row)
        : columnId_(std::move(columnId)), index_(index), row_(std::move(row)) {
        requireRow(row_);
    }

    [[nodiscard]] const QString& columnId() const noexcept { return columnId_; }
    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] const T& row() const noexcept { return row_; }

    // The row compared with its own equality (shared rows by value).
    [[nodiscard]] bool operator==(const TableCellSlot& other) const {
        return columnId_ == other.columnId_ && index_ == other.index_ && base::component::equal(row_, other.row_);
    }

    [[nodiscard]] std::string toString() const {
        return base::RecordText("TableCellSlot")
            .field("columnId", columnId_.toStdString())
            .field("index", index_)
            .field("row", row_)
            .str();
    }

private:
    QString columnId_;
    std::int32_t index_;
    T row_;
};

}  // namespace vesk::ui::component
