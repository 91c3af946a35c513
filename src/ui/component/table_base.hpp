#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QTableView>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/table_column.hpp"

namespace vesk::ui::component {

namespace detail {
class TableRowModel;
}

// The half of a table that does not depend on the row type: a QTableView over
// a row model of its own, its columns and multi-column sort order, and the
// virtualised widget cells.
//
// Widget cells. Qt draws cells instead of keeping a widget per cell, so a
// widget cell is a position: a widget column in one of the rows that the
// viewport shows. Whenever the shown cells may have changed (rows, columns,
// scrolling, sizes, entering or leaving a window) one computation is posted;
// it finds the visible widget cells, ordered by row, then by column id, and
// when they show other rows or columns than before, the row-typed half
// reports them under a new generation (or, when nobody listened then, to the
// next consumer). The owner answers with one widget per
// cell (cellNodes), which the table places on the cells' rectangles as
// children of its viewport, without owning them; it moves them along when
// only geometry changed.
class TableBase : public Guarded<QTableView>, public Closeable {
public:
    // One visible widget cell: the row's index in the items and its column.
    struct WidgetCell {
        std::size_t index;
        std::shared_ptr<TableColumn> column;
    };

    TableBase();
    ~TableBase() override;

    // The columns, in the order shown. A change rebuilds the header.
    [[nodiscard]] ObservableList<std::shared_ptr<TableColumn>>& getColumns() noexcept { return *columns_; }
    // The columns that sort the rows, the first deciding first; each in its
    // own sort type. Header clicks change it.
    [[nodiscard]] ObservableList<std::shared_ptr<TableColumn>>& getSortOrder() noexcept { return *sortOrder_; }

    // Orders the rows by the sort order now.
    virtual void sort() = 0;

    // Redraws every cell and header from the rows and columns.
    void refresh();

    // Asks for one slot computation on a later turn of the event loop; at
    // most one is pending. Nothing once closed.
    void requestSlots();

    // Places one widget per visible widget cell, in the order of the report
    // of `generation`. An answer to an earlier report than the last is
    // dropped (a newer report is on its way to the owner); for the last
    // report a count other than its cells' fails with "Cell nodes and slots
    // differ", and an absent widget is a null error, both before anything
    // changes. Widgets of the previous answer that are not in this one leave
    // the table (hidden, without parent); the table never ends them.
    void cellNodes(std::uint64_t generation, const std::vector<QWidget*>& nodes);

    // The generation of the last slot list; 0 until the first differs from
    // the empty list.
    [[nodiscard]] std::uint64_t slotGeneration() const noexcept { return generation_; }

    // The visible widget cells of the last computation, in slot order.
    [[nodiscard]] const std::vector<WidgetCell>& slotCells() const noexcept { return slotCells_; }

    // Where a widget cell's widget goes, in viewport coordinates.
    [[nodiscard]] QRect cellBounds(const WidgetCell& cell) const;

    [[nodiscard]] bool isClosed() const noexcept { return closed_; }

    // Rows replaced in steps (the rows, then the selection again) are one
    // change to a watcher of the selection: true while `steps` run, so the
    // watcher skips the states in between and reads the one they end in when
    // this turns false. A replacement inside another is part of it.
    [[nodiscard]] const ObservableValue<bool>& replacingRows() const noexcept { return replacingRows_; }
    template <typename Steps>
    void replaceRowsInSteps(Steps&& steps) {
        if (replacingRows_.get()) {
            steps();
            return;
        }
        replacingRows_.set(true);
        try {
            steps();
        } catch (...) {
            replacingRows_.set(false);
            throw;
        }
        replacingRows_.set(false);
    }

protected:
    // The row-typed half.
    [[nodiscard]] virtual std::size_t rowCount() const noexcept = 0;
    [[nodiscard]] virtual QString cellText(std::size_t index, const TableColumn& column) const = 0;
    // Makes `cells` the stored slots; true when they differ from the stored
    // ones.
    virtual bool storeSlots(const std::vector<WidgetCell>& cells) = 0;
    // Reports the stored slots under slotGeneration(); false when there is
    // nobody to report to.
    virtual bool reportSlots() = 0;

    // The items' elements [from, from + removed) were replaced by `added`
    // elements.
    void rowsReplaced(std::size_t from, std::size_t removed, std::size_t added);
    // The items were replaced as a whole.
    void rowsReset();

    // Closes what the row-independent half holds: every widget leaves, the
    // cells and columns are dropped, the sort order emptied.
    void closeCells();

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class detail::TableRowModel;

    void computeSlots();
    [[nodiscard]] std::vector<WidgetCell> visibleWidgetCells();
    void placeNodes();
    void headerClicked(int section);
    void followSortOrder();
    void showSortIndicator();
    void detach(QWidget* node) const;

    detail::TableRowModel* model_;
    Property<bool> replacingRows_{"replacingRows", false};
    std::shared_ptr<ObservableList<std::shared_ptr<TableColumn>>> columns_ =
        ObservableList<std::shared_ptr<TableColumn>>::make();
    std::shared_ptr<ObservableList<std::shared_ptr<TableColumn>>> sortOrder_ =
        ObservableList<std::shared_ptr<TableColumn>>::make();
    std::vector<ScopedSubscription> listeners_;
    // The sort type listeners of the columns in the sort order.
    std::vector<ScopedSubscription> sortTypeListeners_;
    std::vector<WidgetCell> slotCells_;
    std::vector<QPointer<QWidget>> nodes_;
    std::uint64_t generation_ = 0;
    // The generation the stored widgets answer.
    std::uint64_t nodesGeneration_ = 0;
    // The last generation a consumer received; the empty list of generation
    // 0 needs no report.
    std::uint64_t reportedGeneration_ = 0;
    bool requestPending_ = false;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
