/*
 * Maps the visible rows onto a small set of reused slots and asks a consumer for the widgets to
 * put in them. A scroll, a resize or a change of the rows leads to layoutSlots(), which reassigns
 * slots and posts a pass; requestPass() then records the rows and delivers the request, and
 * rowNodes() takes the answer. requestedSlots_ and nodes_ run in parallel, and the former holds
 * indexes into slots_, so these three must change in step.
 */
#include "ui/component/virtual_rows.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include "base/failure.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

VirtualRows::VirtualRows(QWidget* parent) : Guarded<QAbstractScrollArea>(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(static_cast<int>(rowHeight_));
}

// The toolkit owns the row nodes; they must not end with the viewport.
VirtualRows::~VirtualRows() { releaseNodes(); }

void VirtualRows::setRowHeight(double height) {
    if (!std::isfinite(height) || height <= 0.0) {
        throw base::ArgumentError(std::string("row height"));
    }
    if (height == rowHeight_) {
        return;
    }
    rowHeight_ = height;
    // A height below 1 truncates to 0, and with a step of 0 the arrows would not scroll.
    verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(height)));
    rowsChanged();
}

void VirtualRows::rowNodes(const std::vector<QWidget*>& nodes) {
    if (closed_) {
        return;
    }
    base::requireElementsPresent(nodes);
    // applyNodes() reads nodes_ at the indexes of requestedSlots_, so the two must have the same
    // length.
    if (nodes.size() != requestedSlots_.size()) {
        throw base::ArgumentError(std::string("visible row count"));
    }
    // Nodes missing from the new answer are hidden now, as applyNodes() no longer reaches them.
    for (const QPointer<QWidget>& old : nodes_) {
        if (old != nullptr && std::find(nodes.begin(), nodes.end(), old.data()) == nodes.end()) {
            old->hide();
        }
    }
    nodes_.assign(nodes.begin(), nodes.end());
    applyNodes();
}

void VirtualRows::applyNodes() {
    for (RowSlot& slot : slots_) {
        slot.node = nullptr;
    }
    for (std::size_t i = 0; i < requestedSlots_.size(); ++i) {
        RowSlot& slot = slots_[requestedSlots_[i]];
        slot.node = nodes_[i];
        if (slot.node != nullptr) {
            // setParent() hides the widget, so place() has to follow it to show the node again.
            if (slot.node->parentWidget() != viewport()) {
                slot.node->setParent(viewport());
            }
            place(slot);
        }
    }
    viewport()->update();
}

void VirtualRows::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Has to run before nodes_ is cleared, since it finds the nodes to hand back there.
    releaseNodes();
    nodes_.clear();
    requestedSlots_.clear();
    requestedRows_.clear();
    slots_.clear();
    viewport()->update();
}

void VirtualRows::releaseNodes() {
    for (const QPointer<QWidget>& node : nodes_) {
        // A node that has been moved to another parent meanwhile is left alone.
        if (node != nullptr && node->parentWidget() == viewport()) {
            node->hide();
            node->setParent(nullptr);
        }
    }
}

std::vector<std::size_t> VirtualRows::slotRows() const {
    std::vector<std::size_t> rows;
    for (const RowSlot& slot : slots_) {
        if (slot.row >= 0) {
            rows.push_back(static_cast<std::size_t>(slot.row));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void VirtualRows::rowsChanged() {
    const double content = rowHeight_ * static_cast<double>(rowCount());
    // 100 rows of 32 in a viewport 300 high give 3200 - 300 = 2900; 5 rows give 160 - 300, which
    // is raised to 0.
    const int range = std::max(0, static_cast<int>(std::ceil(content)) - viewport()->height());
    verticalScrollBar()->setRange(0, range);
    verticalScrollBar()->setPageStep(viewport()->height());
    // Called directly because a new range that leaves the scroll value as it was triggers no
    // scrollContentsBy().
    layoutSlots();
}

void VirtualRows::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    rowsChanged();
}

void VirtualRows::scrollContentsBy(int /*dx*/, int /*dy*/) { layoutSlots(); }

// Slots are reused round-robin by row (row r in slot r mod count), so a
// scroll step moves only the slots whose row changed; a slot that takes
// another row parks its node at once, so no node shows beside a wrong row.
void VirtualRows::layoutSlots() {
    if (closed_) {
        return;
    }
    // For height 100 and rows of 32 this is 4 + 1 = 5: scrolled to 30, the viewport touches rows 0
    // to 4.
    const auto wanted = static_cast<std::size_t>(std::ceil(viewport()->height() / rowHeight_)) + 1;
    if (slots_.size() != wanted) {
        for (RowSlot& slot : slots_) {
            park(slot);
        }
        // Another slot count changes which slot a row falls into, so the assignment starts over.
        slots_.assign(wanted, RowSlot{});
    }
    const double top = verticalScrollBar()->value();
    const auto first = static_cast<std::ptrdiff_t>(top / rowHeight_);
    // Rows past the items or below the viewport's bottom have no slot.
    const auto end = std::min(static_cast<std::ptrdiff_t>(rowCount()),
                              static_cast<std::ptrdiff_t>(std::ceil((top + viewport()->height()) / rowHeight_)));
    const auto size = static_cast<std::ptrdiff_t>(slots_.size());
    for (std::ptrdiff_t row = first; row < first + size; ++row) {
        // With 5 slots, scrolling from first row 0 to 1 brings in row 5, which takes slot 0 from
        // row 0; rows 1 to 4 stay put.
        RowSlot& slot = slots_[static_cast<std::size_t>(row % size)];
        const std::ptrdiff_t shown = row < end ? row : -1;
        if (slot.row != shown) {
            park(slot);
            slot.row = shown;
            schedule();
        }
        place(slot);
    }
    viewport()->update();
}

void VirtualRows::place(RowSlot& slot) const {
    if (slot.node == nullptr) {
        return;
    }
    // Each top is rounded from the row's exact offset, so fractional heights don't add up errors:
    // at 20.5, row 3 starts at 62, not at 3 * 21 = 63.
    const int top = static_cast<int>(std::lround(static_cast<double>(slot.row) * rowHeight_)) -
                    verticalScrollBar()->value();
    slot.node->setGeometry(0, top, viewport()->width(), static_cast<int>(std::lround(rowHeight_)));
    slot.node->show();
}

void VirtualRows::park(RowSlot& slot) {
    if (slot.node != nullptr) {
        slot.node->hide();
    }
    slot.node = nullptr;
}

void VirtualRows::schedule() {
    if (closed_ || scheduled_) {
        return;
    }
    scheduled_ = true;
    runLater(*this, [this] { requestPass(); });
}

void VirtualRows::requestPass() {
    // Cleared before the consumer is called, so a change made during delivery can post another
    // pass.
    scheduled_ = false;
    if (closed_) {
        return;
    }
    std::vector<std::size_t> order(slots_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto count = static_cast<std::ptrdiff_t>(rowCount());
    // The row count is read anew, as it may have shrunk since the slots were laid out.
    std::erase_if(order, [&](std::size_t i) { return slots_[i].row < 0 || slots_[i].row >= count; });
    // Slot order is not row order: with 5 slots and first row 3, rows 3 to 7 sit in slots 3, 4, 0,
    // 1, 2.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return slots_[a].row < slots_[b].row; });
    std::vector<std::size_t> rows;
    rows.reserve(order.size());
    for (const std::size_t i : order) {
        rows.push_back(static_cast<std::size_t>(slots_[i].row));
    }
    const bool changed = recordRequest(rows);
    // Stored before delivery, so a consumer that calls rowNodes() from within it is checked
    // against this request.
    requestedSlots_ = std::move(order);
    requestedRows_ = std::move(rows);
    if (changed && deliverRequest()) {
        return;
    }
    // The items are the same, so the consumer is not asked again; nodes that layoutSlots() parked
    // are put back from nodes_.
    if (!changed && showsNodes() && nodes_.size() == requestedSlots_.size()) {
        applyNodes();
    }
}

void VirtualRows::paintEvent(QPaintEvent* /*event*/) {
    if (closed_ || showsNodes()) {
        return;
    }
    QPainter painter(viewport());
    const int height = static_cast<int>(std::lround(rowHeight_));
    const auto count = static_cast<std::ptrdiff_t>(rowCount());
    for (const RowSlot& slot : slots_) {
        // A repaint can come before the slots follow a smaller row count, and rowText() must not
        // be asked for a row past the end.
        if (slot.row < 0 || slot.row >= count) {
            continue;
        }
        const int top = static_cast<int>(std::lround(static_cast<double>(slot.row) * rowHeight_)) -
                        verticalScrollBar()->value();
        painter.drawText(QRect(6, top, viewport()->width() - 12, height), Qt::AlignVCenter | Qt::AlignLeft,
                         rowText(static_cast<std::size_t>(slot.row)));
    }
}

}  // namespace vesk::ui::component
