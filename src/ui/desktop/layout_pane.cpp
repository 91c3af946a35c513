#include "ui/desktop/layout_pane.hpp"

#include <cmath>
#include <vector>

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

#include "base/host_numbers.hpp"
#include "ui/desktop/widget_child.hpp"

namespace vesk::ui::desktop {

namespace {

Insets insetsOf(const QWidget& pane) {
    const QMargins margins = pane.contentsMargins();
    return Insets{.top = static_cast<double>(margins.top()),
                  .right = static_cast<double>(margins.right()),
                  .bottom = static_cast<double>(margins.bottom()),
                  .left = static_cast<double>(margins.left())};
}

}  // namespace

// Qt tells a widget's layout, synchronously, whenever a child's size hints change or a child is shown or hidden,
// whether the widget is visible or not; a widget without a layout hears of it only while visible, and then only
// on the next turn of the event loop. This layout places nothing and measures nothing (disabled, it acts as if it
// did not exist): it only passes that news on, so the pane can keep its children's sizes between passes.
class LayoutPane::HintWatch final : public QLayout {
public:
    explicit HintWatch(LayoutPane& pane) : QLayout(&pane), pane_(pane) { setEnabled(false); }

    void invalidate() override { pane_.childHintsChanged(); }

    void addItem(QLayoutItem* item) override { delete item; }
    [[nodiscard]] QLayoutItem* itemAt(int /*index*/) const override { return nullptr; }
    [[nodiscard]] QLayoutItem* takeAt(int /*index*/) override { return nullptr; }
    [[nodiscard]] int count() const override { return 0; }
    [[nodiscard]] QSize sizeHint() const override { return pane_.sizeHint(); }
    // A window sizing itself reads its layout's directions instead of its policy.
    [[nodiscard]] Qt::Orientations expandingDirections() const override {
        return pane_.sizePolicy().expandingDirections();
    }

private:
    LayoutPane& pane_;
};

LayoutPane::LayoutPane(LayoutMode mode, QWidget* parent) : QWidget(parent), engine_(mode) {
    applySizeSettings();
    watch_ = new HintWatch(*this);
}

LayoutPane::~LayoutPane() { delete watch_; }

void LayoutPane::childHintsChanged() {
    items_.invalidate();
    // As Qt itself does for a widget without a layout: a hidden pane lays out when it is shown or resized.
    if (isVisible()) {
        requestLayout();
    }
}

void LayoutPane::configureFlex(bool vertical, double gap, MainAlignment main, CrossAlignment cross, bool wrap) {
    engine_.configureFlex(vertical, gap, main, cross, wrap);
    requestLayout();
}

void LayoutPane::configureGrid(std::int32_t columns, double gap) {
    engine_.configureGrid(columns, gap);
    requestLayout();
}

void LayoutPane::configureStack(CrossAlignment horizontal, CrossAlignment vertical) {
    engine_.configureStack(horizontal, vertical);
    requestLayout();
}

void LayoutPane::configureMasonry(double minimumColumnWidth, double gap) {
    engine_.configureMasonry(minimumColumnWidth, gap);
    requestLayout();
}

void LayoutPane::breakpoint(double minimumWidth, std::int32_t columns) {
    engine_.breakpoint(minimumWidth, columns);
    requestLayout();
}

void LayoutPane::clearBreakpoints() {
    engine_.clearBreakpoints();
    requestLayout();
}

void LayoutPane::flexItem(const QWidget* node, double grow, double shrink) {
    noteStray(node);
    engine_.flexItem(node, grow, shrink);
    requestLayout();
}

void LayoutPane::gridItem(const QWidget* node, std::int32_t span) {
    noteStray(node);
    engine_.gridItem(node, span);
    requestLayout();
}

void LayoutPane::dockItem(const QWidget* node, DockArea area) {
    noteStray(node);
    engine_.dockItem(node, area);
    requestLayout();
}

void LayoutPane::configureWidth(DimensionMode mode, double value, double min, double max) {
    engine_.configureWidth(mode, value, min, max);
    applySizeSettings();
    requestLayout();
}

void LayoutPane::configureHeight(DimensionMode mode, double value, double min, double max) {
    engine_.configureHeight(mode, value, min, max);
    applySizeSettings();
    requestLayout();
}

void LayoutPane::setPadding(double top, double right, double bottom, double left) {
    setContentsMargins(pixelPosition(left), pixelPosition(top), pixelPosition(right), pixelPosition(bottom));
    requestLayout();
}

double LayoutPane::minWidth(double height) const {
    return engine_.minWidth(ManagedChildren(items_).content(insetsOf(*this)), height);
}

double LayoutPane::minHeight(double width) const {
    return engine_.minHeight(ManagedChildren(items_).content(insetsOf(*this)), width);
}

double LayoutPane::prefWidth(double height) const {
    return engine_.prefWidth(ManagedChildren(items_).content(insetsOf(*this)), height);
}

double LayoutPane::prefHeight(double width) const {
    return engine_.prefHeight(ManagedChildren(items_).content(insetsOf(*this)), width);
}

double LayoutPane::maxWidth(double height) const {
    return engine_.maxWidth(ManagedChildren(items_).content(insetsOf(*this)), height);
}

double LayoutPane::maxHeight(double width) const {
    return engine_.maxHeight(ManagedChildren(items_).content(insetsOf(*this)), width);
}

void LayoutPane::layoutChildren() {
    const ManagedChildren children(items_);
    engine_.layout(children.content(insetsOf(*this)), width(), height());
}

// The preferred size within the pane's own limits, as a parent pane would place it: a content box's hint never
// exceeds its limit. The dimension the other depends on is settled first.
QSize LayoutPane::sizeHint() const {
    const ManagedChildren children(items_);
    const PaneContent content = children.content(insetsOf(*this));
    const auto width = [&](double height) {
        return base::ieeeMax(engine_.minWidth(content, height),
                             base::ieeeMin(engine_.prefWidth(content, height), engine_.maxWidth(content, height)));
    };
    const auto height = [&](double width) {
        return base::ieeeMax(engine_.minHeight(content, width),
                             base::ieeeMin(engine_.prefHeight(content, width), engine_.maxHeight(content, width)));
    };
    switch (engine_.contentBias()) {
        case Orientation::HORIZONTAL: {
            const double w = width(noSize);
            return {pixelSize(w), pixelSize(height(w))};
        }
        case Orientation::VERTICAL: {
            const double h = height(noSize);
            return {pixelSize(width(h)), pixelSize(h)};
        }
    }
    return {};
}

QSize LayoutPane::minimumSizeHint() const {
    const ManagedChildren children(items_);
    const PaneContent content = children.content(insetsOf(*this));
    return {pixelSize(engine_.minWidth(content, noSize)), pixelSize(engine_.minHeight(content, noSize))};
}

bool LayoutPane::hasHeightForWidth() const { return engine_.contentBias() == Orientation::HORIZONTAL; }

int LayoutPane::heightForWidth(int width) const { return pixelSize(prefHeight(width)); }

bool LayoutPane::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A setting or a child's hints changed, so this pane's own hints may have changed too.
        items_.invalidate();
        updateGeometry();
        layoutChildren();
        return true;
    }
    if (event->type() == QEvent::ContentsRectChange) {
        // With a layout Qt leaves telling the parent about new margins to that layout.
        updateGeometry();
    }
    return QWidget::event(event);
}

void LayoutPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Constraints live as long as their node is a child: after every change of the child list, the entries of
// each node that is not a child are dropped. Only the removed child and the strays can be such nodes, so one
// change costs as much as the strays, not the children.
void LayoutPane::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->type() != QEvent::ChildAdded && event->type() != QEvent::ChildRemoved) {
        return;
    }
    if (event->type() == QEvent::ChildRemoved) {
        engine_.forget(event->child());
        items_.drop(event->child());
    }
    for (const auto& [node, widget] : strays_) {
        if (widget.isNull() || widget->parent() != this) {
            engine_.forget(node);
        }
    }
    strays_.clear();
    requestLayout();
}

void LayoutPane::noteStray(const QWidget* node) {
    if (node != nullptr && node->parent() != this) {
        strays_.emplace_back(node, node);
    }
}

void LayoutPane::requestLayout() { QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest)); }

namespace {

// One dimension of the widget's own limits and policy, for parents that are not layout panes: a fixed
// dimension is held at its value, a box's limit bounds it, and a content box does not grow beyond its hint.
struct WidgetDimension {
    int minimum = 0;
    int maximum = QWIDGETSIZE_MAX;
    QSizePolicy::Policy policy = QSizePolicy::Preferred;
};

WidgetDimension widgetDimension(bool box, DimensionMode mode, double fixedValue, double limit) {
    switch (mode) {
        case DimensionMode::FIXED:
            return {pixelSize(fixedValue), pixelSize(fixedValue), QSizePolicy::Fixed};
        case DimensionMode::CONTENT:
            // No explicit maximum: a parent then takes the hint (bounded by the limit) as the maximum.
            return box ? WidgetDimension{0, QWIDGETSIZE_MAX, QSizePolicy::Maximum} : WidgetDimension{};
        case DimensionMode::FILL:
            return box ? WidgetDimension{0, pixelSize(limit), QSizePolicy::Preferred} : WidgetDimension{};
    }
    return {};
}

}  // namespace

void LayoutPane::applySizeSettings() {
    const bool box = engine_.mode() == LayoutMode::BOX;
    const WidgetDimension across =
        widgetDimension(box, engine_.widthMode(), engine_.prefWidthSetting(), engine_.maxWidthLimit());
    const WidgetDimension down =
        widgetDimension(box, engine_.heightMode(), engine_.prefHeightSetting(), engine_.maxHeightLimit());
    setMinimumSize(across.minimum, down.minimum);
    setMaximumSize(across.maximum, down.maximum);
    setSizePolicy(across.policy, down.policy);
}

}  // namespace vesk::ui::desktop
