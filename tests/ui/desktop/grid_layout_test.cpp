/*
 * Checks the engine's grid and masonry modes, both as measurements of content height and as
 * placements. Each table case builds one scene, measures it, lays the same scene out and compares
 * both results, so a measurement that disagrees with the placement shows up. Further tests cover
 * how breakpoints choose the number of columns and how masonry copes with an unbounded width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ui/desktop/fake_child.hpp"
#include "ui/desktop/layout_engine.hpp"

namespace vesk::ui::desktop {
namespace {

using testing::FakeScene;
using testing::Rect;

struct Cell {
    double prefHeight = 20.0;
    // May exceed the number of columns, in which case the child takes a full row and no more: a
    // span of 5 in three columns is 320 wide.
    std::int32_t span = 1;
    double minWidth = 0.0;
};

// The column width follows from the pane: (width − (columns − 1) × gap) / columns, so 320 with
// three columns and gap 10 gives 100.
struct GridCase {
    std::string name;
    std::int32_t columns = 1;
    double gap = 0.0;
    double width = 0.0;
    std::vector<Cell> cells{};
    std::vector<Rect> expected{};
    // Runs from the top of the first row to the bottom of the last, with gaps between rows but
    // none after the last.
    double contentHeight = 0.0;
};

// Parameters print as their case name.
void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class GridLayout : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridLayout, PlacesRowByRow) {
    const GridCase& c = GetParam();
    LayoutEngine engine(LayoutMode::GRID);
    engine.configureGrid(c.columns, c.gap);
    FakeScene scene;
    for (const Cell& cell : c.cells) {
        // The preferred width of 10 differs from the column widths in the table, so a child that
        // was not stretched to its cell would be noticed.
        auto& child = scene.add(10, cell.prefHeight).minimum(cell.minWidth, 0);
        engine.gridItem(&child, cell.span);
    }
    EXPECT_DOUBLE_EQ(engine.grid(scene.content(), c.width, false, false), c.contentHeight);
    // The pane is much taller than the content of any case, which shows that rows are not
    // stretched to fill it.
    engine.layout(scene.content(), c.width, 1000);
    const std::vector<Rect> placed = scene.placed();
    ASSERT_EQ(placed.size(), c.expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(testing::near(placed[i], c.expected[i])) << "child " << i << ": " << placed[i];
    }
}

// A span of 2 covers two columns and the gap between them, 100 + 10 + 100 = 210. Rows of 40 and 15
// with gap 10 put the second row at 50 and give a content height of 65. At a width of 0 both
// columns start at 0, so the two children keep their minimum of 30 and overlap.
INSTANTIATE_TEST_SUITE_P(
    Table, GridLayout,
    ::testing::Values(
        // Column width 100; spans 1, 2, 2, 1 give (0, 0, 1), (0, 1, 2), (1, 0, 2), (1, 2, 1).
        GridCase{.name = "Spans", .columns = 3, .gap = 10, .width = 320,
                 .cells = {{.span = 1}, {.span = 2}, {.span = 2}, {.span = 1}},
                 .expected = {{0, 0, 100, 20}, {110, 0, 210, 20}, {0, 30, 210, 20}, {220, 30, 100, 20}},
                 .contentHeight = 50},
        GridCase{.name = "SpanBeyondColumnsFillsRow", .columns = 3, .gap = 10, .width = 320,
                 .cells = {{.span = 5}, {.span = 1}}, .expected = {{0, 0, 320, 20}, {0, 30, 100, 20}},
                 .contentHeight = 50},
        // A child that does not fit in the rest of a row starts the next; the skipped cell stays empty.
        GridCase{.name = "SkippedCellStaysEmpty", .columns = 3, .gap = 10, .width = 320,
                 .cells = {{.span = 2}, {.span = 2}}, .expected = {{0, 0, 210, 20}, {0, 30, 210, 20}},
                 .contentHeight = 50},
        // A row is as tall as its tallest cell; the shorter child keeps its own height at the row's top.
        GridCase{.name = "RowAsTallAsTallestCell", .columns = 2, .gap = 10, .width = 210,
                 .cells = {{.prefHeight = 20}, {.prefHeight = 40}, {.prefHeight = 15}},
                 .expected = {{0, 0, 100, 20}, {110, 0, 100, 40}, {0, 50, 100, 15}}, .contentHeight = 65},
        GridCase{.name = "ZeroWidthKeepsMinimum", .columns = 2, .gap = 0, .width = 0,
                 .cells = {{.minWidth = 30}, {.minWidth = 30}}, .expected = {{0, 0, 30, 20}, {0, 0, 30, 20}},
                 .contentHeight = 20},
        GridCase{.name = "NoChildren", .columns = 3, .gap = 10, .width = 320, .contentHeight = 0}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return info.param.name; });

struct BreakpointCase {
    double width;
    std::int32_t columns;
};

TEST(GridColumns, BreakpointWithGreatestWidthNotAboveTheContent) {
    // No column count is configured, so a width below the first breakpoint gives the default of
    // one column.
    LayoutEngine engine(LayoutMode::GRID);
    engine.breakpoint(600, 2);
    engine.breakpoint(900, 3);
    // The widths sit just below and exactly on each breakpoint to show that the limit is
    // inclusive. Comparisons with NaN are false, so the outcome there depends on which way the
    // check is written; the expected result is the count of the greatest breakpoint.
    for (const BreakpointCase c : {BreakpointCase{599, 1}, BreakpointCase{600, 2}, BreakpointCase{899, 2},
                                   BreakpointCase{900, 3}, BreakpointCase{5000, 3},
                                   BreakpointCase{std::numeric_limits<double>::quiet_NaN(), 3}}) {
        EXPECT_EQ(engine.columnCount(c.width), c.columns) << c.width;
    }
}

TEST(GridColumns, BreakpointsDecideTheLayoutColumns) {
    LayoutEngine engine(LayoutMode::GRID);
    engine.configureGrid(1, 0);
    engine.breakpoint(600, 2);
    FakeScene scene;
    scene.add(10, 20);
    scene.add(10, 20);
    // At 600 the breakpoint overrides the configured single column: two columns of 300, so the
    // second child starts at x = 300.
    engine.layout(scene.content(), 600, 100);
    EXPECT_EQ(scene[1].placed(), (Rect{300, 0, 300, 20}));
    // The same engine one unit narrower goes back to one column, so the count has to be worked out
    // anew in each pass.
    engine.layout(scene.content(), 599, 100);
    EXPECT_EQ(scene[1].placed(), (Rect{0, 20, 599, 20}));
}

// Each number in heights becomes one child, in order; the order matters because each child is
// placed according to the columns filled so far.
struct MasonryCase {
    std::string name;
    double width = 0.0;
    std::vector<double> heights{};
    std::vector<Rect> expected{};
    double contentHeight = 0.0;
};

// Parameters print as their case name.
void PrintTo(const MasonryCase& c, std::ostream* out) { *out << c.name; }

class MasonryLayout : public ::testing::TestWithParam<MasonryCase> {};

// Minimum column width 180, gap 10.
TEST_P(MasonryLayout, DropsEachChildIntoTheShortestColumn) {
    const MasonryCase& c = GetParam();
    LayoutEngine engine(LayoutMode::MASONRY);
    engine.configureMasonry(180, 10);
    FakeScene scene;
    for (const double height : c.heights) {
        scene.add(10, height);
    }
    // The measurement comes first, on children that have not been placed yet, so it cannot rely on
    // an earlier pass.
    EXPECT_DOUBLE_EQ(engine.masonry(scene.content(), c.width, false, false), c.contentHeight);
    engine.layout(scene.content(), c.width, 1000);
    const std::vector<Rect> placed = scene.placed();
    ASSERT_EQ(placed.size(), c.expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(testing::near(placed[i], c.expected[i])) << "child " << i << ": " << placed[i];
    }
}

// Three columns need 3 × 180 + 2 × 10 = 560, so 559 gives two of (559 − 10) / 2 = 274.5 and 569
// gives three of (569 − 20) / 3 = 183. Below 180 there is still one column, as wide as the pane.
// With heights 100, 50, 50, 20 the third child goes under the second and ends at 60 + 50 = 110;
// the first column, ending at 100, is then the shorter, so the fourth starts there at 110 and ends
// at 130. Equal columns are filled from the left.
INSTANTIATE_TEST_SUITE_P(
    Table, MasonryLayout,
    ::testing::Values(
        MasonryCase{.name = "TwoColumnsAt559", .width = 559, .heights = {30, 30},
                    .expected = {{0, 0, 274.5, 30}, {284.5, 0, 274.5, 30}}, .contentHeight = 30},
        MasonryCase{.name = "ThreeColumnsAt569", .width = 569, .heights = {30, 30, 30},
                    .expected = {{0, 0, 183, 30}, {193, 0, 183, 30}, {386, 0, 183, 30}}, .contentHeight = 30},
        MasonryCase{.name = "ThreeColumnsAt600", .width = 600, .heights = {30},
                    .expected = {{0, 0, 580.0 / 3, 30}}, .contentHeight = 30},
        MasonryCase{.name = "OneColumnBelowMinimum", .width = 170, .heights = {30, 40},
                    .expected = {{0, 0, 170, 30}, {0, 40, 170, 40}}, .contentHeight = 80},
        // Three equally tall children fill the three columns; the fourth goes below the first.
        MasonryCase{.name = "FourthBelowFirst", .width = 569, .heights = {30, 30, 30, 30},
                    .expected = {{0, 0, 183, 30}, {193, 0, 183, 30}, {386, 0, 183, 30}, {0, 40, 183, 30}},
                    .contentHeight = 70},
        MasonryCase{.name = "ShortestColumnWins", .width = 559, .heights = {100, 50, 50, 20},
                    .expected = {{0, 0, 274.5, 100}, {284.5, 0, 274.5, 50}, {284.5, 60, 274.5, 50},
                                 {0, 110, 274.5, 20}},
                    .contentHeight = 130},
        MasonryCase{.name = "NoChildren", .width = 600, .contentHeight = 0}),
    [](const ::testing::TestParamInfo<MasonryCase>& info) { return info.param.name; });

// An unbounded width would ask for 2^31-1 columns; it gets one per child and measures without them.
TEST(MasonryColumns, UnboundedWidthUsesNoMoreColumnsThanChildren) {
    LayoutEngine engine(LayoutMode::MASONRY);
    FakeScene scene;
    scene.add(10, 10);
    scene.add(10, 20);
    scene.add(10, 30);
    const double infinity = std::numeric_limits<double>::infinity();
    // The result is the tallest child: with three columns nothing is stacked, so no heights or
    // gaps add up.
    EXPECT_DOUBLE_EQ(engine.masonry(scene.content(), infinity, false, false), 30);
    EXPECT_DOUBLE_EQ(engine.masonry(scene.content(), 1e300, false, true), 0);
    // The temporary scene lives until the end of the full expression, so its content stays valid
    // during the call.
    EXPECT_DOUBLE_EQ(engine.masonry(FakeScene().content(), infinity, false, false), 0);
}

}  // namespace
}  // namespace vesk::ui::desktop
