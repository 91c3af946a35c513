// The pane's minimum, preferred and maximum sizes for each mode, and how its own size settings resolve them.
#include <cmath>

#include "base/host_numbers.hpp"
#include "ui/desktop/layout_engine.hpp"
#include "ui/desktop/layout_measure.hpp"

namespace vesk::ui::desktop {

namespace {

// Adds up the query's answers; no children give 0.
template <typename Query>
double sumOf(std::span<LayoutChild* const> children, Query query) {
    double total = 0.0;
    for (const LayoutChild* child : children) {
        total += query(*child);
    }
    return total;
}

// The largest of no values is 0.
template <typename Query>
double largestOf(std::span<LayoutChild* const> children, Query query) {
    // Starting at 0 also hides negative answers: -5 and -2 give 0.
    double largest = 0.0;
    for (const LayoutChild* child : children) {
        largest = base::ieeeMax(largest, query(*child));
    }
    return largest;
}

// A setting given by the caller answers for itself; a negative or NaN one counts as 0.
double settled(double setting) noexcept { return std::isnan(setting) || setting < 0 ? 0.0 : setting; }

}  // namespace

// Picks the content's minimum by mode and adds the horizontal insets last, so each branch reckons
// in content width alone. The height given is passed on to the children unchanged, with no insets
// taken off.
double LayoutEngine::computeMinWidth(const PaneContent& content, double height) const {
    const auto children = content.children;
    const auto minimum = [height](const LayoutChild& child) { return child.minWidth(height); };
    double contentWidth = 0.0;
    if (horizontalFlex() && !wrap_) {
        // A row that cannot wrap has to hold its children side by side: minimums of 40 and 60 need
        // 100 plus the gaps.
        contentWidth = sumOf(children, minimum) + gaps(children.size());
    } else if (mode_ == LayoutMode::GRID) {
        // The configured columns: breakpoints do not enter the width queries.
        const double perColumn = largestOf(children, [&](const LayoutChild& child) {
            // A child spreads its width evenly over the columns it spans: 300 over 3 columns asks
            // 100 of each. If another child asks 120 for a single column, 120 wins, and 4 columns
            // come to 480 before gaps.
            return child.minWidth(height) / static_cast<double>(gridSpan(child));
        });
        // The column count is stored unchecked, so it is held at 0 or more before the cast; a
        // negative one would turn into a huge unsigned count.
        contentWidth = columns_ * perColumn + gaps(static_cast<std::size_t>(std::max(columns_, 0)));
    } else if (mode_ == LayoutMode::DOCK) {
        contentWidth = dockMinimumWidth(children, height);
    } else {
        // Wrapping rows, columns, boxes, stacks and masonry need no more than their widest child.
        contentWidth = largestOf(children, minimum);
    }
    return content.insets.horizontal() + contentWidth;
}

double LayoutEngine::computeMinHeight(const PaneContent& content, double width) const {
    const auto children = content.children;
    const double lr = content.insets.horizontal();
    // Negative means that no width is given and stays so. A given width smaller than the insets
    // becomes 0: 10 less insets of 16 would be -6 and would pass for a missing width below.
    double contentWidth = width < 0 ? noSize : base::ieeeMax(0.0, width - lr);
    double contentHeight = 0.0;
    // An unwrapped column returns before a missing width is replaced, so its children are then
    // asked for their minimum height with noSize.
    if (verticalFlex() && !wrap_) {
        contentHeight = sumOf(children, [contentWidth](const LayoutChild& child) {
                            return child.minHeight(contentWidth);
                        }) +
                        gaps(children.size());
        return content.insets.vertical() + contentHeight;
    }
    if (contentWidth < 0) {
        // The remaining modes measure at a definite width. The computed preferred width includes
        // the insets, so they come off again. A preferred width set by the caller plays no part,
        // as computePrefWidth does not look at it.
        contentWidth = computePrefWidth(content, noSize) - lr;
    }
    switch (mode_) {
        case LayoutMode::GRID:
            // The last argument separates this call from the one in computePrefHeight: true for
            // minimum heights, false for preferred ones. The masonry call follows the same
            // pattern.
            contentHeight = grid(content, contentWidth, false, true);
            break;
        case LayoutMode::MASONRY:
            contentHeight = masonry(content, contentWidth, false, true);
            break;
        case LayoutMode::DOCK:
            contentHeight = dockMinimumHeight(children, contentWidth);
            break;
        case LayoutMode::FLEX:
        case LayoutMode::BOX:
        case LayoutMode::STACK:
            // Flex arrives here as a row or as a wrapping column, and both answer with the tallest
            // child's minimum.
            contentHeight = largestOf(children, [contentWidth](const LayoutChild& child) {
                return child.minHeight(contentWidth);
            });
            break;
    }
    return content.insets.vertical() + contentHeight;
}

// The height matters only to a vertical flex; the other modes answer the same for any height.
double LayoutEngine::computePrefWidth(const PaneContent& content, double height) const {
    const auto children = content.children;
    const auto preferred = [](const LayoutChild& child) { return child.prefWidth(noSize); };
    double contentWidth = 0.0;
    switch (mode_) {
        case LayoutMode::FLEX:
            if (vertical_) {
                // The height is the column's main axis, so it goes to flexCrossExtent without the
                // insets, held at 0 or more so that a small one is not taken for missing.
                const double contentHeight = height < 0 ? noSize : base::ieeeMax(0.0, height - content.insets.vertical());
                contentWidth = flexCrossExtent(children, contentHeight);
            } else {
                // Wrapping is not consulted: even a wrapping row prefers the width that takes all
                // its children in one line.
                contentWidth = sumOf(children, preferred) + gaps(children.size());
            }
            break;
        case LayoutMode::GRID: {
            const double perColumn = largestOf(children, [this](const LayoutChild& child) {
                return child.prefWidth(noSize) / static_cast<double>(gridSpan(child));
            });
            contentWidth = columns_ * perColumn + gaps(static_cast<std::size_t>(std::max(columns_, 0)));
            break;
        }
        case LayoutMode::BOX:
        case LayoutMode::STACK:
            contentWidth = largestOf(children, preferred);
            break;
        case LayoutMode::DOCK:
            contentWidth = dockPreferredWidth(children);
            break;
        case LayoutMode::MASONRY:
            // One column: the children are not consulted.
            contentWidth = minimumColumnWidth_;
            break;
    }
    return content.insets.horizontal() + contentWidth;
}

// Unlike computeMinHeight, this settles a missing width before choosing the mode, so a plain
// column's children also get a definite width here.
double LayoutEngine::computePrefHeight(const PaneContent& content, double width) const {
    const auto children = content.children;
    const double lr = content.insets.horizontal();
    // With no width given, content preferring 200 inside insets of 16 computes to 216 and is
    // measured at 200 again.
    const double contentWidth = width < 0 ? computePrefWidth(content, noSize) - lr : base::ieeeMax(0.0, width - lr);
    double contentHeight = 0.0;
    switch (mode_) {
        case LayoutMode::FLEX:
            if (vertical_) {
                // Columns add up heights from clampedPrefHeight, whereas rows in computePrefWidth
                // add up the plain preferred widths, so the two axes are not mirror images.
                contentHeight = sumOf(children, [contentWidth](const LayoutChild& child) {
                                    return clampedPrefHeight(child, contentWidth);
                                }) +
                                gaps(children.size());
            } else {
                contentHeight = flexCrossExtent(children, contentWidth);
            }
            break;
        case LayoutMode::GRID:
            contentHeight = grid(content, contentWidth, false, false);
            break;
        case LayoutMode::BOX:
        case LayoutMode::STACK:
            contentHeight = largestOf(children, [contentWidth](const LayoutChild& child) {
                return child.prefHeight(contentWidth);
            });
            break;
        case LayoutMode::DOCK:
            contentHeight = dockPreferredHeight(children, contentWidth);
            break;
        case LayoutMode::MASONRY:
            contentHeight = masonry(content, contentWidth, false, false);
            break;
    }
    return content.insets.vertical() + contentHeight;
}

// Outside BOX mode a pane sets itself no limit. A box in FILL mode takes the configured limit
// alone, otherwise the smaller of it and the preferred width: 300 preferred with a limit of 200
// gives 200. Asking prefWidth instead of computePrefWidth lets a preferred width set by the caller
// count.
double LayoutEngine::computeMaxWidth(const PaneContent& content, double height) const {
    if (mode_ != LayoutMode::BOX) {
        return unlimited;
    }
    // A content box never grows beyond its preferred width; the insets are not added to the limit.
    return width_.mode == DimensionMode::FILL ? width_.limit : base::ieeeMin(prefWidth(content, height), width_.limit);
}

double LayoutEngine::computeMaxHeight(const PaneContent& content, double width) const {
    if (mode_ != LayoutMode::BOX) {
        return unlimited;
    }
    return height_.mode == DimensionMode::FILL ? height_.limit : base::ieeeMin(prefHeight(content, width), height_.limit);
}

// The marker for a computed size has to be tested before settled() sees the value. Any other
// setting replaces the computed result whole, without asking the children or adding insets: a
// minimum of 120 answers 120 whatever the padding.
double LayoutEngine::minWidth(const PaneContent& content, double height) const {
    return width_.min == useComputedSize ? computeMinWidth(content, height) : settled(width_.min);
}

double LayoutEngine::minHeight(const PaneContent& content, double width) const {
    return height_.min == useComputedSize ? computeMinHeight(content, width) : settled(height_.min);
}

// The answer is not held between the minimum and maximum: a preferred width of 100 stays 100
// beside a minimum of 200.
double LayoutEngine::prefWidth(const PaneContent& content, double height) const {
    return width_.pref == useComputedSize ? computePrefWidth(content, height) : settled(width_.pref);
}

double LayoutEngine::prefHeight(const PaneContent& content, double width) const {
    return height_.pref == useComputedSize ? computePrefHeight(content, width) : settled(height_.pref);
}

// A negative or NaN maximum other than the marker settles to 0, not to unlimited.
double LayoutEngine::maxWidth(const PaneContent& content, double height) const {
    return width_.max == useComputedSize ? computeMaxWidth(content, height) : settled(width_.max);
}

double LayoutEngine::maxHeight(const PaneContent& content, double width) const {
    return height_.max == useComputedSize ? computeMaxHeight(content, width) : settled(height_.max);
}

}  // namespace vesk::ui::desktop
