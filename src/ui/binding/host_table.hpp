#pragma once

#include <memory>
#include <utility>

#include "jvm/collections.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"
#include "jvm/host_string.hpp"
#include "jvm/object.hpp"
#include "ui/binding/host_link.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/host_value.hpp"
#include "ui/component/table_cell_slot.hpp"
#include "ui/component/table_column_spec.hpp"

// A table's columns, sort order and widget cells as Vesk reaches them: column
// specs over guest functions, the sort link, and the cell slots reported to a
// guest consumer and answered with nodes.
namespace vesk::ui::binding {

// A column of a table made from Vesk, as the host class `TableColumnSpec`.
class HostColumnSpec final : public jvm::Object {
public:
    using Spec = component::TableColumnSpec<HostValue>;

    HostColumnSpec(std::shared_ptr<const jvm::Class> type, Spec spec)
        : type_(std::move(type)), spec_(std::move(spec)) {}

    // A column `id` headed `heading` whose text cells show the host text of
    // what `display` gives for the row (none: an empty cell), sorted by
    // `comparator` (none: it does not sort); `widget` makes its cells widget
    // cells. A blank id fails with "Column id is blank"; no id, heading or
    // display is a null error.
    [[nodiscard]] static std::shared_ptr<HostColumnSpec> make(const std::shared_ptr<jvm::String>& id,
                                                              const std::shared_ptr<jvm::String>& heading,
                                                              std::shared_ptr<jvm::Function> display,
                                                              std::shared_ptr<jvm::Comparator> comparator, bool widget);

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
    [[nodiscard]] const Spec& spec() const noexcept { return spec_; }
    [[nodiscard]] std::string toString() const override { return spec_.toString(); }

private:
    std::shared_ptr<const jvm::Class> type_;
    Spec spec_;
};

// One visible widget cell, as the host record `TableCellSlot`: equal to
// another of the same column, index and an equal row.
class HostCellSlot final : public jvm::Object {
public:
    using Slot = component::TableCellSlot<HostValue>;

    HostCellSlot(std::shared_ptr<const jvm::Class> type, Slot slot) : type_(std::move(type)), slot_(std::move(slot)) {}

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
    [[nodiscard]] const Slot& slot() const noexcept { return slot_; }
    [[nodiscard]] bool equals(const jvm::Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override { return slot_.toString(); }

private:
    std::shared_ptr<const jvm::Class> type_;
    Slot slot_;
};

// The link over a table's sort order, as the host class `TableSortLink`: its
// values are `TableSortState`s, none for no sort. On the UI thread.
[[nodiscard]] std::shared_ptr<HostLink> tableSortLink(const std::shared_ptr<HostNode>& table);

// Rebuilds the columns of the sort link's table from a host list of
// `TableColumnSpec`s (read at the call): none is a null error, another
// element a cast failure.
void sortColumns(const HostLink& link, const std::shared_ptr<jvm::List>& specs);

// Makes `consumer` the receiver of the table's visible widget cells, each
// report a new host list of `TableCellSlot`s (none: nobody).
void tableCellSlots(const HostNode& table, std::shared_ptr<jvm::Consumer> consumer);

// Places one node per slot of the last report, in its order (the count must
// match it): an answer always names the report the guest received last.
void tableCellNodes(const HostNode& table, const std::shared_ptr<jvm::List>& nodes);

}  // namespace vesk::ui::binding
