// The grid mode (equal columns, chosen by width breakpoints, children spanning columns row by row) and the
// masonry mode (as many columns of a minimum width as fit, each child dropped into the shortest column).
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/host_numbers.hpp"
#include "ui/desktop/layout_engine.hpp"
#include "ui/desktop/layout_measure.hpp"

namespace vesk::ui::desktop {

namespace {

// floor(value) as a 32-bit count: NaN gives 0, values beyond the range saturate.
std::int32_t saturatingFloor(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    const double floored = std::floor(value);
    if (floored >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (floored <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(floored);
}

double measuredHeight(const LayoutChild& child, double width, bool useMinimum) {
    return useMinimum ? child.minHeight(width) : clampedPrefHeight(child, width);
}

}  // namespace

std::int32_t LayoutEngine::columnCount(double width) const noexcept {
    const auto above = breakpoints_.upper_bound(width);
    return above == breakpoints_.begin() ? columns_ : std::prev(above)->second;
}

// Row by row: each row is measured and then placed while its children are still at hand, so a pass reads every
// child once however many children there are.
double LayoutEngine::grid(const PaneContent& content, double width, bool layout, bool useMinimum) const {
    if (content.children.empty()) {
        return 0.0;
    }
    const std::int64_t cols = columnCount(width);
    const double columnWidth =
        base::ieeeMax(0.0, (width - gap_ * static_cast<double>(cols - 1)) / static_cast<double>(cols));
    const auto cellWidth = [&](const GridPlacement& placement) {
        const auto span = static_cast<double>(placement.span());
        return span * columnWidth + (span - 1) * gap_;
    };
    std::vector<GridPlacement> row;
    double rowTop = 0.0;
    double heights = 0.0;
    std::int64_t rows = 0;
    const auto finishRow = [&] {
        double rowHeight = 0.0;
        for (const GridPlacement& placement : row) {
            rowHeight = base::ieeeMax(rowHeight, measuredHeight(*placement.node(), cellWidth(placement), useMinimum));
        }
        if (layout) {
            for (const GridPlacement& placement : row) {
                // Stretched across the cell, at its preferred height at the top of the row.
                place(*placement.node(),
                      content.insets.left + static_cast<double>(placement.column()) * (columnWidth + gap_),
                      content.insets.top + rowTop, cellWidth(placement), rowHeight, CrossAlignment::STRETCH,
                      CrossAlignment::START);
            }
        }
        heights += rowHeight;
        rowTop = rowTop + rowHeight + gap_;
        ++rows;
        row.clear();
    };
    std::int64_t column = 0;
    for (LayoutChild* child : content.children) {
        const std::int64_t span = std::min<std::int64_t>(gridSpan(*child), cols);
        // A child that does not fit in the rest of a row starts the next one; the skipped cells stay empty.
        if (column + span > cols) {
            finishRow();
            column = 0;
        }
        row.emplace_back(child, static_cast<std::int32_t>(rows), static_cast<std::int32_t>(column),
                         static_cast<std::int32_t>(span));
        column += span;
        if (column == cols) {
            finishRow();
            column = 0;
        }
    }
    if (!row.empty()) {
        finishRow();
    }
    return base::ieeeMax(0.0, heights + static_cast<double>(rows) * gap_ - gap_);
}

double LayoutEngine::masonry(const PaneContent& content, double width, bool layout, bool useMinimum) const {
    const std::size_t n = content.children.size();
    const std::int32_t raw = saturatingFloor((width + gap_) / (gap_ + minimumColumnWidth_));
    std::int64_t cols = std::max(1, raw);
    // An unbounded width would ask for 2^31-1 columns; no more columns than children can ever be filled.
    if (!std::isfinite(width)) {
        cols = std::clamp<std::int64_t>(raw, 1, std::max<std::int64_t>(1, static_cast<std::int64_t>(n)));
    }
    const double columnWidth = base::ieeeMax(0.0, (width - gap_ * static_cast<double>(cols - 1)) / static_cast<double>(cols));
    // A child goes to a column no further right than the number of children placed before it, so columns past
    // the n-th stay empty and need no height.
    std::vector<double> columnHeights(static_cast<std::size_t>(std::min<std::int64_t>(cols, std::max<std::size_t>(n, 1))),
                                      0.0);
    for (LayoutChild* child : content.children) {
        std::size_t index = 0;
        if (raw >= 2) {
            for (std::size_t c = 1; c < columnHeights.size(); ++c) {
                if (columnHeights[c] < columnHeights[index]) {
                    index = c;
                }
            }
        }
        const double h = measuredHeight(*child, columnWidth, useMinimum);
        if (layout) {
            place(*child, content.insets.left + static_cast<double>(index) * (columnWidth + gap_),
                  content.insets.top + columnHeights[index], columnWidth, h, CrossAlignment::STRETCH,
                  CrossAlignment::START);
        }
        columnHeights[index] += h + gap_;
    }
    if (n == 0) {
        return 0.0;
    }
    double tallest = 0.0;
    for (const double columnHeight : columnHeights) {
        tallest = base::ieeeMax(tallest, columnHeight);
    }
    return base::ieeeMax(0.0, tallest - gap_);
}

}  // namespace vesk::ui::desktop
