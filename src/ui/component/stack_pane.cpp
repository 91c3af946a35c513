/*
 * Lays children over each other through a custom QLayout whose item order is the stacking order.
 * insertChild() and removeChild() change the items, and setGeometry() sizes and places each child
 * from its margin, size limits and alignment. Alignment is stored on the child itself, so it can
 * be set before the child enters a pane. Hidden and unmanaged children keep their items but count
 * neither for placing nor for the size hints.
 */
#include "ui/component/stack_pane.hpp"

#include <algorithm>
#include <vector>

#include <QtWidgets/QLayout>
#include <QtWidgets/QStyle>

#include "base/host_numbers.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/property_map.hpp"

namespace vesk::ui::component {
namespace {

using base::roundHalfUpToInt;

// One key shared by setAlignment() and alignmentOf(), created on first use.
const PropertyKey<Qt::Alignment>& alignmentKey() {
    static const PropertyKey<Qt::Alignment> key("stackpane-alignment");
    return key;
}

// `area` less `margin`, rounded half up to pixels.
QRect inset(const QRect& area, const Insets& margin) {
    // Each margin is rounded before it is negated, so 2.5 takes 3 pixels on every side; rounding
    // -2.5 half up would take only 2.
    return area.adjusted(roundHalfUpToInt(margin.left), roundHalfUpToInt(margin.top),
                         -roundHalfUpToInt(margin.right), -roundHalfUpToInt(margin.bottom));
}

}  // namespace

// The children's layout items in stacking order, bottom first.
class StackPane::Layout final : public QLayout {
public:
    explicit Layout(QWidget& pane) : QLayout(&pane) { setContentsMargins(0, 0, 0, 0); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    // A QLayout subclass has to delete its own items. Deleting a QWidgetItem leaves its widget
    // alive.
    ~Layout() override {
        for (QLayoutItem* item : items_) {
            delete item;
        }
    }

    void insert(QWidget& child, int index) {
        // This gives the child the pane as its parent and takes it out of a layout that already
        // holds it. When that is this layout, items_ shrinks, so the position is worked out only
        // afterwards.
        addChildWidget(&child);
        // A negative index or one past the end puts the child on top.
        const auto at = index < 0 || index > static_cast<int>(items_.size()) ? items_.size()
                                                                              : static_cast<std::size_t>(index);
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), new QWidgetItem(&child));
        restack();
        invalidate();
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
    // QLayout walks the items until it gets null, so an index out of range must return null rather
    // than fail.
    [[nodiscard]] QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    // The caller takes over the item and has to delete it.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) {
            return nullptr;
        }
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        invalidate();
        return item;
    }

    // A pane grows where one of its children would, as a box layout does
    // (QLayout's own answer is both ways, whatever the children).
    [[nodiscard]] Qt::Orientations expandingDirections() const override {
        Qt::Orientations directions;
        for (const QLayoutItem* item : items_) {
            const QWidget* child = item->widget();
            if (child != nullptr && NodeExtension::isManaged(*child) && !child->isHidden()) {
                directions |= item->expandingDirections();
            }
        }
        return directions;
    }

    [[nodiscard]] QSize sizeHint() const override {
        return largest(&QLayoutItem::sizeHint).grownBy(contentsMargins());
    }
    [[nodiscard]] QSize minimumSize() const override {
        return largest(&QLayoutItem::minimumSize).grownBy(contentsMargins());
    }

    void setGeometry(const QRect& bounds) override {
        QLayout::setGeometry(bounds);
        const QRect area = bounds.marginsRemoved(contentsMargins());
        for (QLayoutItem* item : items_) {
            QWidget* child = item->widget();
            if (child == nullptr || !NodeExtension::isManaged(*child) || child->isHidden()) {
                continue;
            }
            const Qt::Alignment alignment = alignmentOf(*child);
            const QRect cell = inset(area, NodeExtension::marginOf(*child));
            // The minimum is applied last and wins over both the cell and the maximum: a cell of
            // 100 with a maximum of 80 and a minimum of 90 gives 90.
            QSize size = cell.size().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
            // An axis with an alignment shrinks to the size hint, while one without fills the
            // cell. In a cell 200 wide, a left-aligned child with a hint of 60 and a smaller
            // minimum becomes 60 wide.
            if (alignment & Qt::AlignHorizontal_Mask) {
                size.setWidth(std::min(size.width(), std::max(item->sizeHint().width(), item->minimumSize().width())));
            }
            if (alignment & Qt::AlignVertical_Mask) {
                size.setHeight(
                    std::min(size.height(), std::max(item->sizeHint().height(), item->minimumSize().height())));
            }
            // An axis without an alignment is centred, which shows when the maximum size keeps the
            // child smaller than its cell. The fixed direction below keeps left and right from
            // being mirrored.
            const Qt::Alignment placed =
                (alignment & Qt::AlignHorizontal_Mask ? alignment & Qt::AlignHorizontal_Mask : Qt::AlignHCenter) |
                (alignment & Qt::AlignVertical_Mask ? alignment & Qt::AlignVertical_Mask : Qt::AlignVCenter);
            NodeExtension::place(*child, QStyle::alignedRect(Qt::LeftToRight, placed, size, cell));
        }
    }

private:
    // Qt paints siblings in child order: bring it in line with the items.
    void restack() const {
        // Raising from the bottom up leaves the last item on top.
        for (QLayoutItem* item : items_) {
            if (QWidget* child = item->widget()) {
                child->raise();
            }
        }
    }

    QSize largest(QSize (QLayoutItem::*measure)() const) const {
        QSize size(0, 0);
        for (const QLayoutItem* item : items_) {
            const QWidget* child = item->widget();
            if (child != nullptr && NodeExtension::isManaged(*child) && !child->isHidden()) {
                const Insets margin = NodeExtension::marginOf(*child);
                // Width and height grow separately: children of 50 by 20 and 30 by 40 give 50 by
                // 40.
                size = size.expandedTo((item->*measure)().grownBy(
                    QMargins(roundHalfUpToInt(margin.left), roundHalfUpToInt(margin.top),
                             roundHalfUpToInt(margin.right), roundHalfUpToInt(margin.bottom))));
            }
        }
        return size;
    }

    std::vector<QLayoutItem*> items_;
};

StackPane::StackPane(QWidget* parent) : Guarded<QWidget>(parent), layout_(new Layout(*this)) {}

void StackPane::insertChild(QWidget& child, int index) { layout_->insert(child, index); }

void StackPane::removeChild(QWidget& child) {
    // removeWidget() deletes the layout item but not the child, which is left without a parent for
    // the caller to own.
    layout_->removeWidget(&child);
    child.setParent(nullptr);
}

void StackPane::setAlignment(QWidget& child, Qt::Alignment alignment) {
    NodeExtension::of(child).properties().put(alignmentKey(), alignment);
    // The parent's layout is invalidated so that the child is placed anew; without a parent the
    // value is only stored.
    if (QWidget* parent = child.parentWidget()) {
        if (QLayout* layout = parent->layout()) {
            layout->invalidate();
        }
    }
}

Qt::Alignment StackPane::alignmentOf(const QWidget& child) noexcept {
    const NodeExtension* extension = NodeExtension::find(child);
    const Qt::Alignment* alignment = extension == nullptr ? nullptr : extension->properties().get(alignmentKey());
    // An empty alignment makes setGeometry() fill the cell on both axes.
    return alignment == nullptr ? Qt::Alignment() : *alignment;
}

void replaceBottom(StackPane& pane, QPointer<QWidget>& slot, QWidget* content, QWidget& top) {
    if (slot == content) {
        return;
    }
    // The slot reads as null when its widget has been destroyed, and then there is nothing to take
    // out.
    if (QWidget* old = slot) {
        pane.removeChild(*old);
    }
    slot = content;
    if (content != nullptr) {
        pane.insertChild(*content, 0);
        // The layout passes over hidden children, so content hidden earlier has to be shown to get
        // a place.
        content->show();
    }
    // Inserting raises the pane's layout items, which would cover a `top` that is not among them,
    // so this comes last.
    top.raise();
}

}  // namespace vesk::ui::component
