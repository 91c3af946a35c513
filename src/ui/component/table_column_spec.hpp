#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QtCore/QString>

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "ui/component/property_map.hpp"

namespace vesk::ui::component {

// What one column of a table shows: its id (unique within the table), its
// header text, the text of a text cell, the order it sorts by (none: the
// column does not sort) and whether its cells are widget cells.
//
// The functions are shared and compared by identity, as function values of
// the language are: a copy of a spec equals it, two specs made from separate
// functions do not.
template <typename T>
class TableColumnSpec final {
public:
    using Display = std::function<QString(const T& row)>;
    // Negative, zero or positive as the first row ranks before, with or after
    // the second.
    using Comparator = std::function<int(const T& a, const T& b)>;

    // The key under which a column built from a spec keeps it.
    static inline const PropertyKey<TableColumnSpec> KEY{"TableColumnSpec"};

    // A blank id (empty or only white space) fails with "Column id is blank";
    // an empty display function is a null error. No comparator: not sortable.
    TableColumnSpec(QString id, QString heading, Display display, Comparator comparator, bool widget)
        : id_(std::move(id)), heading_(std::move(heading)), display_(share(std::move(display))),
          comparator_(comparator ? std::make_shared<const Comparator>(std::move(comparator)) : nullptr),
          widget_(widget) {
        if (id_.trimmed().isEmpty()) {
            throw base::ArgumentError(std::string("Column id is blank"));
        }
    }

    [[nodiscard]] const QString& id() const noexcept { return id_; }
    [[nodiscard]] const QString& heading() const noexcept { return heading_; }
    [[nodiscard]] const Display& display() const noexcept { return *display_; }
    // Null when the column does not sort.
    [[nodiscard]] const Comparator* comparator() const noexcept { return comparator_.get(); }
    [[nodiscard]] bool widget() const noexcept { return widget_; }

    [[nodiscard]] bool operator==(const TableColumnSpec& other) const noexcept {
        return id_ == other.id_ && heading_ == other.heading_ && display_ == other.display_ &&
               comparator_ == other.comparator_ && widget_ == other.widget_;
    }

    [[nodiscard]] std::string toString() const {
        return base::RecordText("TableColumnSpec")
            .field("id", id_.toStdString())
            .field("heading", heading_.toStdString())
            .field("display", functionText(display_.get()))
            .field("comparator", comparator_ ? functionText(comparator_.get()) : std::string("null"))
            .field("widget", widget_)
            .str();
    }

private:
    static std::shared_ptr<const Display> share(Display display) {
        if (!display) {
            throw base::MissingValueError();
        }
        return std::make_shared<const Display>(std::move(display));
    }

    // A function's identity, as the language prints function values.
    static std::string functionText(const void* function) {
        return "Function@" + QString::number(reinterpret_cast<std::uintptr_t>(function), 16).toStdString();
    }

    QString id_;
    QString heading_;
    std::shared_ptr<const Display> display_;
    std::shared_ptr<const Comparator> comparator_;
    bool widget_;
};

}  // namespace vesk::ui::component
