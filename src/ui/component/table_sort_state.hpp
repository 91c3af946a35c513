#pragma once

#include <string>
#include <utility>

#include <QtCore/QString>

#include "base/record_text.hpp"

namespace vesk::ui::component {

// How a table sorts: the id of the column that decides first and whether it
// sorts descending. A table without sort has no state.
class TableSortState final {
public:
    TableSortState(QString columnId, bool descending) : columnId_(std::move(columnId)), descending_(descending) {}

    [[nodiscard]] const QString& columnId() const noexcept { return columnId_; }
    [[nodiscard]] bool descending() const noexcept { return descending_; }

    [[nodiscard]] bool operator==(const TableSortState&) const = default;

    [[nodiscard]] std::string toString() const {
        return base::RecordText("TableSortState")
            .field("columnId", columnId_.toStdString())
            .field("descending", descending_)
            .str();
    }

private:
    QString columnId_;
    bool descending_;
};

}  // namespace vesk::ui::component
