#pragma once

#include <utility>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QWidget>

#include "ui/desktop/layout_engine.hpp"
#include "ui/desktop/widget_child.hpp"

class QChildEvent;
class QEvent;
class QResizeEvent;

namespace vesk::ui::desktop {

// The single native container behind every layout widget of the toolkit but Scroll: a widget that keeps every
// layout setting and per-child constraint in its engine, places its managed child widgets in its mode and
// answers Qt's size hints from the engine's size queries (docs/layout-pane.md tells how).
//
// Every configuring operation stores its arguments unchecked and requests a new layout, which runs on the next
// turn of the event loop (several changes make one pass) or at once when the pane is resized.
class LayoutPane final : public QWidget {
public:
    using FlexSizing = desktop::FlexSizing;
    using GridPlacement = desktop::GridPlacement;

    explicit LayoutPane(LayoutMode mode, QWidget* parent = nullptr);
    LayoutPane(const LayoutPane&) = delete;
    LayoutPane& operator=(const LayoutPane&) = delete;
    ~LayoutPane() override;

    [[nodiscard]] const LayoutEngine& engine() const noexcept { return engine_; }

    void configureFlex(bool vertical, double gap, MainAlignment main, CrossAlignment cross, bool wrap);
    void configureGrid(std::int32_t columns, double gap);
    void configureStack(CrossAlignment horizontal, CrossAlignment vertical);
    void configureMasonry(double minimumColumnWidth, double gap);
    void breakpoint(double minimumWidth, std::int32_t columns);
    void clearBreakpoints();
    void flexItem(const QWidget* node, double grow, double shrink);
    void gridItem(const QWidget* node, std::int32_t span);
    void dockItem(const QWidget* node, DockArea area);
    void configureWidth(DimensionMode mode, double value, double min, double max);
    void configureHeight(DimensionMode mode, double value, double min, double max);
    // The padding, snapped to whole pixels: the pane's contents margins.
    void setPadding(double top, double right, double bottom, double left);

    [[nodiscard]] Orientation contentBias() const noexcept { return engine_.contentBias(); }

    // The pane's sizes as a parent pane asks for them, in fractional pixels (noSize: the other dimension is not
    // given).
    [[nodiscard]] double minWidth(double height) const;
    [[nodiscard]] double minHeight(double width) const;
    [[nodiscard]] double prefWidth(double height) const;
    [[nodiscard]] double prefHeight(double width) const;
    [[nodiscard]] double maxWidth(double height) const;
    [[nodiscard]] double maxHeight(double width) const;

    // Places the managed children in the pane's current size now.
    void layoutChildren();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class HintWatch;

    // Qt said that a child's hints changed or that a child was shown or hidden.
    void childHintsChanged();
    // Lays out again on the next turn of the event loop, telling the parent the hints changed.
    void requestLayout();
    // Keeps the widget's own size limits and policy in step with the box settings, for parents that are not
    // layout panes.
    void applySizeSettings();

    // A node given constraints while it is not a child; the next change of the child list drops them unless
    // that change made it one. Weak, as the node may go first.
    void noteStray(const QWidget* node);

    LayoutEngine engine_;
    std::vector<std::pair<const void*, QPointer<const QWidget>>> strays_;
    // Filled as size queries and passes meet the children.
    mutable ChildItems items_{*this};
    // Owned here, not by the widget, so it is gone before the items it invalidates.
    HintWatch* watch_;
};

}  // namespace vesk::ui::desktop
