#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

#include "ui/desktop/layout_child.hpp"
#include "ui/desktop/layout_enums.hpp"
#include "ui/desktop/layout_records.hpp"

namespace vesk::ui::desktop {

// What one pass or size query looks at: the managed children in child order and the pane's snapped insets.
struct PaneContent {
    std::span<LayoutChild* const> children;
    Insets insets;
};

// The model of one layout pane: every setting, every per-child constraint, the layout pass of each mode and the
// size queries, over abstract children. It keeps no widget and caches nothing: each pass and each query
// recomputes from the settings and the children's current sizes. The Qt pane (layout_pane.hpp) owns one.
//
// The pane's own size settings behave as a region's: a negative setting means "computed", and the resolved
// minimum, preferred and maximum sizes answer from the setting where one is given, else from the computation.
class LayoutEngine {
public:
    static constexpr double useComputedSize = -1.0;
    static constexpr double unlimited = std::numeric_limits<double>::max();

    explicit LayoutEngine(LayoutMode mode) noexcept : mode_(mode) {}

    [[nodiscard]] LayoutMode mode() const noexcept { return mode_; }

    // Configuring operations: they store their arguments unchecked (the toolkit validates before calling).
    void configureFlex(bool vertical, double gap, MainAlignment main, CrossAlignment cross, bool wrap) noexcept;
    void configureGrid(std::int32_t columns, double gap) noexcept;
    void configureStack(CrossAlignment horizontal, CrossAlignment vertical) noexcept;
    void configureMasonry(double minimumColumnWidth, double gap) noexcept;
    // An existing entry for the same width is replaced.
    void breakpoint(double minimumWidth, std::int32_t columns);
    void clearBreakpoints() noexcept;
    void configureWidth(DimensionMode mode, double value, double min, double max) noexcept;
    void configureHeight(DimensionMode mode, double value, double min, double max) noexcept;

    // Per-child constraints, keyed by node identity; the node need not be a child yet.
    void flexItem(const void* node, double grow, double shrink);
    void gridItem(const void* node, std::int32_t span);
    void dockItem(const void* node, DockArea area);
    // Drops every constraint of the node: the pane calls it for each node that is not among its children after
    // a change of the child list, so a node removed and added again counts with the defaults until configured
    // again.
    void forget(const void* node);

    [[nodiscard]] FlexSizing flexSizing(const void* node) const noexcept;
    [[nodiscard]] std::int32_t gridSpan(const void* node) const noexcept;
    [[nodiscard]] DockArea dockArea(const void* node) const noexcept;
    // The same for a child; its node is asked for only when some node has the constraint, as asking touches the
    // child.
    [[nodiscard]] FlexSizing flexSizing(const LayoutChild& child) const;
    [[nodiscard]] std::int32_t gridSpan(const LayoutChild& child) const;
    [[nodiscard]] DockArea dockArea(const LayoutChild& child) const;
    [[nodiscard]] std::size_t constraintCount() const noexcept;
    // The column count of the breakpoint with the greatest minimum width not above `width`, else the configured
    // columns; a NaN width ranks above every breakpoint.
    [[nodiscard]] std::int32_t columnCount(double width) const noexcept;

    [[nodiscard]] Orientation contentBias() const noexcept;

    // The size settings, as configureWidth/configureHeight leave them (useComputedSize when not given).
    [[nodiscard]] double minWidthSetting() const noexcept { return width_.min; }
    [[nodiscard]] double prefWidthSetting() const noexcept { return width_.pref; }
    [[nodiscard]] double maxWidthSetting() const noexcept { return width_.max; }
    [[nodiscard]] DimensionMode widthMode() const noexcept { return width_.mode; }
    [[nodiscard]] double maxWidthLimit() const noexcept { return width_.limit; }
    [[nodiscard]] DimensionMode heightMode() const noexcept { return height_.mode; }
    [[nodiscard]] double maxHeightLimit() const noexcept { return height_.limit; }
    [[nodiscard]] double minHeightSetting() const noexcept { return height_.min; }
    [[nodiscard]] double prefHeightSetting() const noexcept { return height_.pref; }
    [[nodiscard]] double maxHeightSetting() const noexcept { return height_.max; }

    // Places the children inside a pane of this size.
    void layout(const PaneContent& content, double width, double height) const;

    // The pane's computed sizes (the other dimension noSize when not given), insets included.
    [[nodiscard]] double computeMinWidth(const PaneContent& content, double height) const;
    [[nodiscard]] double computeMinHeight(const PaneContent& content, double width) const;
    [[nodiscard]] double computePrefWidth(const PaneContent& content, double height) const;
    [[nodiscard]] double computePrefHeight(const PaneContent& content, double width) const;
    [[nodiscard]] double computeMaxWidth(const PaneContent& content, double height) const;
    [[nodiscard]] double computeMaxHeight(const PaneContent& content, double width) const;

    // The pane's sizes as its parent sees them: the setting where one is given, else the computed size.
    [[nodiscard]] double minWidth(const PaneContent& content, double height) const;
    [[nodiscard]] double minHeight(const PaneContent& content, double width) const;
    [[nodiscard]] double prefWidth(const PaneContent& content, double height) const;
    [[nodiscard]] double prefHeight(const PaneContent& content, double width) const;
    [[nodiscard]] double maxWidth(const PaneContent& content, double height) const;
    [[nodiscard]] double maxHeight(const PaneContent& content, double width) const;

    // Content heights of the grid and masonry modes at a content width; they place the children when `layout`
    // is true and measure minimum instead of preferred heights when `useMinimum` is true.
    [[nodiscard]] double grid(const PaneContent& content, double width, bool layout, bool useMinimum) const;
    [[nodiscard]] double masonry(const PaneContent& content, double width, bool layout, bool useMinimum) const;

    // The flex measurement along the cross axis: the preferred content height of a horizontal flex at a content
    // width, the preferred content width of a vertical one at a content height (noSize when not given).
    [[nodiscard]] double flexCrossExtent(std::span<LayoutChild* const> children, double mainSize) const;

    // The dock's preferred content sizes.
    [[nodiscard]] double dockPreferredWidth(std::span<LayoutChild* const> children) const;
    [[nodiscard]] double dockPreferredHeight(std::span<LayoutChild* const> children, double width) const;
    // The dock's minimum content sizes, of the same shape.
    [[nodiscard]] double dockMinimumWidth(std::span<LayoutChild* const> children, double height) const;
    [[nodiscard]] double dockMinimumHeight(std::span<LayoutChild* const> children, double width) const;

    // Puts a child into a cell: its size within the cell by the two alignments and its own limits (a child whose
    // minimum exceeds the cell keeps its minimum and overflows), then its offset in the cell.
    static void place(LayoutChild& node, double x, double y, double cellWidth, double cellHeight,
                      CrossAlignment horizontal, CrossAlignment vertical);

private:
    struct SizeSettings {
        DimensionMode mode = DimensionMode::FILL;
        double limit = unlimited;
        double min = useComputedSize;
        double pref = useComputedSize;
        double max = useComputedSize;

        void configure(DimensionMode dimensionMode, double value, double minimum, double maximum) noexcept;
    };

    // One line of a flex: its children and their bases.
    struct Line {
        std::span<LayoutChild* const> children;
        std::span<const double> bases;
    };

    // Flex: the clamped preferred main size of a child at a cross size, its preferred cross size at a main
    // size, the lines, and the resolved main sizes of one line (written into `sizes`).
    [[nodiscard]] double base(const LayoutChild& child, double crossSize) const;
    [[nodiscard]] double crossSize(const LayoutChild& child, double mainSize) const;
    [[nodiscard]] double mainMinimum(const LayoutChild& child, double crossSize) const;
    [[nodiscard]] double mainMaximum(const LayoutChild& child, double crossSize) const;
    [[nodiscard]] double crossMinimum(const LayoutChild& child, double mainSize) const;
    [[nodiscard]] double crossMaximum(const LayoutChild& child, double mainSize) const;
    // Hands each line to `visit` as soon as it is complete, the bases read as the line breaking meets the
    // children, so a line is placed while its children are still at hand.
    template <typename Visit>
    void forEachLine(std::span<LayoutChild* const> children, double crossSize, double mainSize, Visit visit) const;
    void flexSizes(const Line& line, double mainSize, double crossSize, std::vector<double>& sizes) const;
    void flex(const PaneContent& content, double width, double height) const;

    void dock(const PaneContent& content, double width, double height) const;

    [[nodiscard]] bool horizontalFlex() const noexcept { return mode_ == LayoutMode::FLEX && !vertical_; }
    [[nodiscard]] bool verticalFlex() const noexcept { return mode_ == LayoutMode::FLEX && vertical_; }
    [[nodiscard]] double gaps(std::size_t count) const noexcept;

    LayoutMode mode_;
    bool vertical_ = false;
    double gap_ = 0.0;
    MainAlignment mainAlignment_ = MainAlignment::START;
    CrossAlignment crossAlignment_ = CrossAlignment::START;
    bool wrap_ = false;
    std::int32_t columns_ = 1;
    // Ascending in the total order of doubles (NaN above every number).
    struct TotalOrder {
        [[nodiscard]] bool operator()(double a, double b) const noexcept;
    };
    std::map<double, std::int32_t, TotalOrder> breakpoints_;
    CrossAlignment stackHorizontal_ = CrossAlignment::STRETCH;
    CrossAlignment stackVertical_ = CrossAlignment::STRETCH;
    double minimumColumnWidth_ = 180.0;
    SizeSettings width_;
    SizeSettings height_;
    std::unordered_map<const void*, FlexSizing> flexSizings_;
    std::unordered_map<const void*, std::int32_t> gridSpans_;
    std::unordered_map<const void*, DockArea> dockAreas_;
};

}  // namespace vesk::ui::desktop
