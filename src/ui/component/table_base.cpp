#include "ui/component/table_base.hpp"

#include <algorithm>
#include <string>

#include <QtCore/QAbstractTableModel>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHeaderView>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

namespace detail {

// The rows and columns of a table as Qt's views read them. The table's items
// report a change after they hold their new contents, so the model keeps its
// own row count and tells the view in Qt's order (about to change, count,
// changed); meanwhile reads past the items' end see nothing.
class TableRowModel final : public QAbstractTableModel {
public:
    explicit TableRowModel(TableBase& table) : QAbstractTableModel(&table), table_(table) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    [[nodiscard]] int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : columns_;
    }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const auto row = static_cast<std::size_t>(index.row());
        const auto& columns = table_.getColumns();
        const auto section = static_cast<std::size_t>(index.column());
        if (row >= table_.rowCount() || section >= columns.size()) {
            return {};
        }
        const TableColumn& column = *columns.items()[section];
        switch (column.cellKind()) {
        case CellKind::TEXT:
            return table_.cellText(row, column);
        case CellKind::WIDGET:
            return {};
        }
        return {};
    }

    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const auto& columns = table_.getColumns();
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            static_cast<std::size_t>(section) >= columns.size()) {
            return {};
        }
        return columns.items()[static_cast<std::size_t>(section)]->text();
    }

    void rowsReplaced(std::size_t from, std::size_t removed, std::size_t added) {
        const int first = static_cast<int>(from);
        if (removed == added) {
            if (added > 0 && columns_ > 0) {
                emit dataChanged(index(first, 0), index(first + static_cast<int>(added) - 1, columns_ - 1));
            }
            return;
        }
        if (removed > 0) {
            beginRemoveRows({}, first, first + static_cast<int>(removed) - 1);
            rows_ -= static_cast<int>(removed);
            endRemoveRows();
        }
        if (added > 0) {
            beginInsertRows({}, first, first + static_cast<int>(added) - 1);
            rows_ += static_cast<int>(added);
            endInsertRows();
        }
    }

    void reset() {
        beginResetModel();
        rows_ = static_cast<int>(table_.rowCount());
        columns_ = static_cast<int>(table_.getColumns().size());
        endResetModel();
    }

    void refresh() {
        if (columns_ > 0) {
            emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
        }
        if (rows_ > 0 && columns_ > 0) {
            emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
        }
    }

private:
    TableBase& table_;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace detail

namespace {

// Space between a cell's edges and its widget, as the cells' text and the
// headers keep it.
constexpr int CELL_PADDING_X = 12;
constexpr int CELL_PADDING_Y = 2;
// The cell size of the design's table rows.
constexpr int ROW_HEIGHT = 38;

// Qt's styles set an item's text a focus-frame margin (3 px) in from the
// padding, where a header's text starts at the padding itself. The cell is
// painted as Qt paints it with the text left out, then the text once more
// from a rectangle moved left by that margin, clipped to the cell (what it
// repaints there is the cell's own background), so cells and headers align.
class CellTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* view = cell.widget;
        const QStyle* style = view != nullptr ? view->style() : QApplication::style();
        if (cell.text.isEmpty()) {
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
            return;
        }
        QStyleOptionViewItem text = cell;
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        text.rect.translate(-margin, 0);
        text.state &= ~QStyle::State_HasFocus;
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, view);
        painter->restore();
    }
};

}  // namespace

TableBase::TableBase() : model_(new detail::TableRowModel(*this)) {
    setModel(model_);
    setItemDelegate(new CellTextDelegate(this));
    NodeExtension::of(*this).styleClass().add("table-view");
    NodeExtension::of(*this).styleClass().add("vesk-table");
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    // The last column takes the width the others leave.
    QHeaderView& header = *horizontalHeader();
    header.setStretchLastSection(true);
    header.setSectionsClickable(true);
    header.setSortIndicatorShown(true);
    header.setSortIndicatorClearable(true);
    header.setHighlightSections(false);
    // Headers stand above their cells, which are left-aligned.
    header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header.setSortIndicator(-1, Qt::AscendingOrder);

    connectGuarded(&header, &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
    const auto request = [this] { requestSlots(); };
    connectGuarded(&header, &QHeaderView::sectionResized, this, request);
    connectGuarded(&header, &QHeaderView::sectionMoved, this, request);
    connectGuarded(verticalScrollBar(), &QScrollBar::valueChanged, this, request);
    connectGuarded(horizontalScrollBar(), &QScrollBar::valueChanged, this, request);
    listeners_.emplace_back(NodeExtension::of(*this).scene().window().addListener(
        [this](QWidget*, QWidget*) { requestSlots(); }));
    listeners_.emplace_back(columns_->addListener([this](const auto&) {
        model_->reset();
        requestSlots();
    }));
    listeners_.emplace_back(sortOrder_->addListener([this](const auto&) {
        followSortOrder();
        sort();
    }));
}

// The widgets are the owner's: they leave with the table instead of ending.
TableBase::~TableBase() {
    for (const QPointer<QWidget>& node : nodes_) {
        detach(node);
    }
}

void TableBase::refresh() {
    model_->refresh();
    requestSlots();
}

void TableBase::requestSlots() {
    if (requestPending_ || closed_) {
        return;
    }
    requestPending_ = true;
    runLater(*this, [this] { computeSlots(); });
}

void TableBase::computeSlots() {
    requestPending_ = false;
    if (closed_) {
        return;
    }
    std::vector<WidgetCell> cells = visibleWidgetCells();
    const bool changed = storeSlots(cells);
    slotCells_ = std::move(cells);
    if (changed) {
        ++generation_;
    } else if (nodesGeneration_ == generation_ && nodes_.size() == slotCells_.size()) {
        // The same cells: put the widgets of the last answer back on their
        // rectangles, which may have moved (sizes, a sort that left the shown
        // rows in place).
        placeNodes();
    }
    // Also a list that changed while nobody listened: its cells stay empty
    // until someone answers it.
    if (reportedGeneration_ != generation_ && reportSlots()) {
        reportedGeneration_ = generation_;
    }
}

std::vector<TableBase::WidgetCell> TableBase::visibleWidgetCells() {
    const std::size_t count = rowCount();
    if (count == 0 || !isVisible() || NodeExtension::of(*this).scene().window().get() == nullptr) {
        return {};
    }
    const int first = rowAt(0);
    if (first < 0) {
        return {};
    }
    const int last = rowAt(viewport()->height() - 1);
    const std::size_t end = last < 0 ? count : std::min(count, static_cast<std::size_t>(last) + 1);
    std::vector<std::shared_ptr<TableColumn>> widgetColumns;
    const auto& columns = columns_->items();
    for (std::size_t section = 0; section < columns.size(); ++section) {
        if (columns[section]->cellKind() == CellKind::WIDGET && !isColumnHidden(static_cast<int>(section))) {
            widgetColumns.push_back(columns[section]);
        }
    }
    // Slot order names columns by id, not by their place on screen.
    std::sort(widgetColumns.begin(), widgetColumns.end(),
              [](const auto& a, const auto& b) { return a->id() < b->id(); });
    std::vector<WidgetCell> cells;
    cells.reserve((end - static_cast<std::size_t>(first)) * widgetColumns.size());
    for (auto index = static_cast<std::size_t>(first); index < end; ++index) {
        for (const auto& column : widgetColumns) {
            cells.push_back(WidgetCell{index, column});
        }
    }
    return cells;
}

QRect TableBase::cellBounds(const WidgetCell& cell) const {
    const std::ptrdiff_t section = columns_->indexOf(cell.column);
    if (section < 0) {
        return {};
    }
    return visualRect(model_->index(static_cast<int>(cell.index), static_cast<int>(section)));
}

void TableBase::cellNodes(std::uint64_t generation, const std::vector<QWidget*>& nodes) {
    if (generation < generation_) {
        return;
    }
    if (generation != generation_ || nodes.size() != slotCells_.size()) {
        throw base::ArgumentError(std::string("Cell nodes and slots differ"));
    }
    if (std::find(nodes.begin(), nodes.end(), nullptr) != nodes.end()) {
        throw base::MissingValueError();
    }
    for (const QPointer<QWidget>& previous : nodes_) {
        if (previous && std::find(nodes.begin(), nodes.end(), previous.data()) == nodes.end()) {
            detach(previous);
        }
    }
    nodes_.assign(nodes.begin(), nodes.end());
    nodesGeneration_ = generation;
    placeNodes();
}

void TableBase::placeNodes() {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        QWidget* node = nodes_[i];
        if (node == nullptr) {
            continue;
        }
        const QRect cell = cellBounds(slotCells_[i]).adjusted(CELL_PADDING_X, CELL_PADDING_Y, -CELL_PADDING_X,
                                                               -CELL_PADDING_Y);
        if (node->parentWidget() != viewport()) {
            node->setParent(viewport());
        }
        // At its preferred size within the cell, on the left, centred
        // vertically, as a cell shows its graphic. The size follows the style
        // sheets the widget has in its new place.
        node->ensurePolished();
        const QSize wanted = node->sizeHint().expandedTo(node->minimumSizeHint());
        const QSize size = wanted.boundedTo(cell.size()).expandedTo({0, 0});
        node->setGeometry(QRect(QPoint(cell.left(), cell.top() + (cell.height() - size.height()) / 2), size));
        node->show();
    }
}

void TableBase::detach(QWidget* node) const {
    if (node != nullptr && node->parentWidget() == viewport()) {
        node->hide();
        node->setParent(nullptr);
    }
}

void TableBase::rowsReplaced(std::size_t from, std::size_t removed, std::size_t added) {
    model_->rowsReplaced(from, removed, added);
    requestSlots();
}

void TableBase::rowsReset() {
    model_->reset();
    requestSlots();
}

// A click sorts by the column, or turns its direction, or (the third click on
// the only sort column) stops sorting; with Shift it adds the column behind
// the others, turns it, or takes it out.
void TableBase::headerClicked(int section) {
    const auto& columns = columns_->items();
    if (section >= 0 && static_cast<std::size_t>(section) < columns.size() &&
        columns[static_cast<std::size_t>(section)]->isSortable()) {
        const std::shared_ptr<TableColumn> column = columns[static_cast<std::size_t>(section)];
        const bool sorting = sortOrder_->contains(column);
        const bool ascending = column->sortType().get() == SortType::ASCENDING;
        if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)) {
            if (!sorting) {
                column->sortType().set(SortType::ASCENDING);
                sortOrder_->add(column);
            } else if (ascending) {
                column->sortType().set(SortType::DESCENDING);
            } else {
                sortOrder_->remove(column);
            }
        } else if (sorting && sortOrder_->size() == 1) {
            if (ascending) {
                column->sortType().set(SortType::DESCENDING);
            } else {
                sortOrder_->clear();
            }
        } else {
            column->sortType().set(sorting && ascending ? SortType::DESCENDING : SortType::ASCENDING);
            sortOrder_->setAll({column});
        }
    }
    // Qt turned its own indicator on the click; show ours.
    showSortIndicator();
}

void TableBase::followSortOrder() {
    sortTypeListeners_.clear();
    for (const auto& column : sortOrder_->items()) {
        sortTypeListeners_.emplace_back(column->sortType().addListener([this](SortType, SortType) {
            showSortIndicator();
            sort();
        }));
    }
    showSortIndicator();
}

void TableBase::showSortIndicator() {
    QHeaderView& header = *horizontalHeader();
    if (sortOrder_->empty()) {
        header.setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const auto& first = sortOrder_->items().front();
    const auto section = static_cast<int>(columns_->indexOf(first));
    // Qt draws its ascending indicator as an arrow down; ours points up for
    // ascending, as users read it.
    header.setSortIndicator(section, first->sortType().get() == SortType::DESCENDING ? Qt::AscendingOrder
                                                                                      : Qt::DescendingOrder);
}

void TableBase::closeCells() {
    closed_ = true;
    for (const QPointer<QWidget>& node : nodes_) {
        detach(node);
    }
    nodes_.clear();
    slotCells_.clear();
    sortTypeListeners_.clear();
    sortOrder_->clear();
    columns_->clear();
    rowsReset();
}

void TableBase::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    requestSlots();
}

void TableBase::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    requestSlots();
}

void TableBase::hideEvent(QHideEvent* event) {
    QTableView::hideEvent(event);
    requestSlots();
}

}  // namespace vesk::ui::component
