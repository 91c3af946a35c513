/*
 * Holds the settings and per-child constraints of one layout pane and runs the layout pass for the
 * mode given at construction. The configuring calls only write fields or map entries, so a change
 * takes effect with the next layout() or size query, and the caller has to request one. layout()
 * takes the insets off the pane's size and hands the remaining content area to the pass of the
 * mode. Constraints are looked up by node address, and a node without an entry gets a default.
 */
#include "ui/desktop/layout_engine.hpp"

#include <compare>

#include "base/host_numbers.hpp"
#include "ui/desktop/layout_measure.hpp"

namespace vesk::ui::desktop {

bool LayoutEngine::TotalOrder::operator()(double a, double b) const noexcept {
    // Every NaN is one value, above every number; -0.0 is below +0.0.
    if (std::isnan(a) || std::isnan(b)) {
        // Two NaNs compare false both ways, so they are one key and a second NaN breakpoint
        // replaces the first. A plain < would make NaN equivalent to every number and break the
        // ordering the map relies on.
        return !std::isnan(a);
    }
    return std::strong_order(a, b) < 0;
}

// A fixed dimension pins all three sizes: FIXED with value 200, minimum 50 and maximum 400 gives
// min = pref = max = 200. FILL or CONTENT with the same arguments gives min 50 and leaves pref and
// max at -1, to be computed.
void LayoutEngine::SizeSettings::configure(DimensionMode dimensionMode, double value, double minimum,
                                           double maximum) noexcept {
    const bool fixed = dimensionMode == DimensionMode::FIXED;
    min = fixed ? value : minimum;
    pref = fixed ? value : useComputedSize;
    mode = dimensionMode;
    // Kept apart from max in every mode, so the maximum setting alone does not show the configured
    // bound.
    limit = maximum;
    max = fixed ? value : useComputedSize;
}

void LayoutEngine::configureFlex(bool vertical, double gap, MainAlignment main, CrossAlignment cross,
                                 bool wrap) noexcept {
    vertical_ = vertical;
    gap_ = gap;
    mainAlignment_ = main;
    crossAlignment_ = cross;
    wrap_ = wrap;
}

void LayoutEngine::configureGrid(std::int32_t columns, double gap) noexcept {
    columns_ = columns;
    // The gap is one field shared by flex, grid and masonry; the last configuring call wins.
    gap_ = gap;
}

void LayoutEngine::configureStack(CrossAlignment horizontal, CrossAlignment vertical) noexcept {
    stackHorizontal_ = horizontal;
    stackVertical_ = vertical;
}

void LayoutEngine::configureMasonry(double minimumColumnWidth, double gap) noexcept {
    minimumColumnWidth_ = minimumColumnWidth;
    gap_ = gap;
}

void LayoutEngine::breakpoint(double minimumWidth, std::int32_t columns) {
    breakpoints_.insert_or_assign(minimumWidth, columns);
}

void LayoutEngine::clearBreakpoints() noexcept { breakpoints_.clear(); }

void LayoutEngine::configureWidth(DimensionMode mode, double value, double min, double max) noexcept {
    width_.configure(mode, value, min, max);
}

void LayoutEngine::configureHeight(DimensionMode mode, double value, double min, double max) noexcept {
    height_.configure(mode, value, min, max);
}

void LayoutEngine::flexItem(const void* node, double grow, double shrink) {
    flexSizings_.insert_or_assign(node, FlexSizing(grow, shrink));
}

void LayoutEngine::gridItem(const void* node, std::int32_t span) { gridSpans_.insert_or_assign(node, span); }

void LayoutEngine::dockItem(const void* node, DockArea area) { dockAreas_.insert_or_assign(node, area); }

// Erasing an absent key does nothing, so any node may be passed. The address is only a key and is
// never dereferenced, but a stale entry would apply to a new node allocated at the same address.
void LayoutEngine::forget(const void* node) {
    flexSizings_.erase(node);
    gridSpans_.erase(node);
    dockAreas_.erase(node);
}

FlexSizing LayoutEngine::flexSizing(const void* node) const noexcept {
    if (flexSizings_.empty()) {
        return FlexSizing(0.0, 1.0);
    }
    const auto found = flexSizings_.find(node);
    return found != flexSizings_.end() ? found->second : FlexSizing(0.0, 1.0);
}

std::int32_t LayoutEngine::gridSpan(const void* node) const noexcept {
    if (gridSpans_.empty()) {
        return 1;
    }
    const auto found = gridSpans_.find(node);
    return found != gridSpans_.end() ? found->second : 1;
}

DockArea LayoutEngine::dockArea(const void* node) const noexcept {
    if (dockAreas_.empty()) {
        return DockArea::CENTER;
    }
    const auto found = dockAreas_.find(node);
    return found != dockAreas_.end() ? found->second : DockArea::CENTER;
}

FlexSizing LayoutEngine::flexSizing(const LayoutChild& child) const {
    return flexSizings_.empty() ? FlexSizing(0.0, 1.0) : flexSizing(child.node());
}

std::int32_t LayoutEngine::gridSpan(const LayoutChild& child) const {
    return gridSpans_.empty() ? 1 : gridSpan(child.node());
}

DockArea LayoutEngine::dockArea(const LayoutChild& child) const {
    return dockAreas_.empty() ? DockArea::CENTER : dockArea(child.node());
}

// Counts entries, not nodes: a node with both a flex sizing and a grid span counts twice.
std::size_t LayoutEngine::constraintCount() const noexcept {
    return flexSizings_.size() + gridSpans_.size() + dockAreas_.size();
}

Orientation LayoutEngine::contentBias() const noexcept {
    return verticalFlex() ? Orientation::VERTICAL : Orientation::HORIZONTAL;
}

double LayoutEngine::gaps(std::size_t count) const noexcept {
    // The test also keeps count - 1 from wrapping around for an empty line. Three children with a
    // gap of 8 take 16.
    return count > 1 ? gap_ * static_cast<double>(count - 1) : 0.0;
}

void LayoutEngine::layout(const PaneContent& content, double width, double height) const {
    const Insets& insets = content.insets;
    // Insets wider than the pane leave a content size of 0, not a negative one: width 10 with 8 on
    // each side gives 0.
    const double contentWidth = base::ieeeMax(0.0, width - insets.left - insets.right);
    const double contentHeight = base::ieeeMax(0.0, height - insets.top - insets.bottom);
    switch (mode_) {
        case LayoutMode::FLEX:
            flex(content, contentWidth, contentHeight);
            return;
        case LayoutMode::GRID:
            // Grid and masonry get no content height, as they derive it from the children; the
            // returned height matters only to size queries.
            static_cast<void>(grid(content, contentWidth, true, false));
            return;
        case LayoutMode::BOX:
            for (LayoutChild* child : content.children) {
                place(*child, insets.left, insets.top, contentWidth, contentHeight, CrossAlignment::STRETCH,
                      CrossAlignment::STRETCH);
            }
            return;
        case LayoutMode::STACK:
            for (LayoutChild* child : content.children) {
                place(*child, insets.left, insets.top, contentWidth, contentHeight, stackHorizontal_,
                      stackVertical_);
            }
            return;
        case LayoutMode::DOCK:
            dock(content, contentWidth, contentHeight);
            return;
        case LayoutMode::MASONRY:
            static_cast<void>(masonry(content, contentWidth, true, false));
            return;
    }
}

void LayoutEngine::place(LayoutChild& node, double x, double y, double cellWidth, double cellHeight,
                         CrossAlignment horizontal, CrossAlignment vertical) {
    // Width is settled first, against the cell height, because the height limits below are asked
    // for at the final width.
    double w = horizontal == CrossAlignment::STRETCH ? cellWidth : base::ieeeMin(node.prefWidth(cellHeight), cellWidth);
    w = base::ieeeMax(node.minWidth(cellHeight), base::ieeeMin(w, node.maxWidth(cellHeight)));
    double h = vertical == CrossAlignment::STRETCH ? cellHeight : base::ieeeMin(node.prefHeight(w), cellHeight);
    h = base::ieeeMax(node.minHeight(w), base::ieeeMin(h, node.maxHeight(w)));
    // The free space is negative when a minimum exceeds the cell: a child 120 wide centered in a
    // cell of 100 starts at x - 10 and overflows both sides. A stretched child held back by its
    // maximum stays at the leading edge.
    node.resizeRelocate(x + leadingShare(horizontal, cellWidth - w), y + leadingShare(vertical, cellHeight - h), w,
                        h);
}

}  // namespace vesk::ui::desktop
