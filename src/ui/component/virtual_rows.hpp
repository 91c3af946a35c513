#pragma once

#include <cstddef>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// The row machinery of the virtual list: a scroll area of fixed-height rows
// that keeps only as many row slots as fit in the viewport (plus one for a
// partly shown row), moves them as it scrolls, and after any change posts one
// request pass that names the rows on screen. Row nodes are handed in per
// pass and placed into the slots; without them a slot paints its row's text.
// Row nodes stay their owner's: the list hides and parks them, never deletes
// them, and hands them back parentless when it closes or ends. UI thread only.
class VirtualRows : public Guarded<QAbstractScrollArea>, public Closeable {
public:
    static constexpr double defaultRowHeight = 32.0;

    explicit VirtualRows(QWidget* parent = nullptr);
    ~VirtualRows() override;

    // Finite and above 0, else argument error "row height".
    void setRowHeight(double height);
    [[nodiscard]] double rowHeight() const noexcept { return rowHeight_; }

    // The answer to the last request: one node per requested row, in order.
    // Closed: ignored. A null element is a null error; another count than the
    // requested rows' is argument error "visible row count", nothing changed.
    void rowNodes(const std::vector<QWidget*>& nodes);

    // Drops the row nodes and the requests for good; the items stay.
    void close() override;
    [[nodiscard]] bool isClosed() const noexcept { return closed_; }

    // The rows that have a slot now, in ascending order (for tests and the
    // benchmark: their count does not grow with the items).
    [[nodiscard]] std::vector<std::size_t> slotRows() const;
    [[nodiscard]] std::size_t slotCount() const noexcept { return slots_.size(); }
    [[nodiscard]] const std::vector<std::size_t>& requestedRows() const noexcept { return requestedRows_; }

protected:
    // The number of items and the text of one (shown without row nodes).
    [[nodiscard]] virtual std::size_t rowCount() const = 0;
    [[nodiscard]] virtual QString rowText(std::size_t row) const = 0;
    // Whether rows show only their nodes (a row consumer is installed).
    [[nodiscard]] virtual bool showsNodes() const = 0;
    // One request pass found `rows` on screen; answers whether the rows'
    // items differ from the last request's (and records them).
    virtual bool recordRequest(const std::vector<std::size_t>& rows) = 0;
    // Hands a changed request to the consumer; false when there is none.
    virtual bool deliverRequest() = 0;

    // Called after the items changed: slots and scroll range follow.
    void rowsChanged();
    // Posts one request pass unless one is pending or the list is closed.
    void schedule();

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct RowSlot {
        std::ptrdiff_t row = -1;
        QPointer<QWidget> node;
    };

    void layoutSlots();
    void place(RowSlot& slot) const;
    static void park(RowSlot& slot);
    void requestPass();
    void applyNodes();
    void releaseNodes();

    double rowHeight_ = defaultRowHeight;
    std::vector<RowSlot> slots_;
    // Indexes into slots_ of the last request, in ascending row order.
    std::vector<std::size_t> requestedSlots_;
    std::vector<std::size_t> requestedRows_;
    std::vector<QPointer<QWidget>> nodes_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
