/*
 * Checks the minimum, preferred and maximum sizes the layout engine reports for a pane in each
 * mode. Most cases sit in a table: a build function configures a fresh engine and fills a fresh
 * scene, then one shared test takes the scene's content with the case's insets and compares six
 * queries with the expected numbers. Those queries leave the other dimension open with noSize. Two
 * separate tests also pass a real one, to show heights following a width and a width following a
 * height.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/desktop/fake_child.hpp"
#include "ui/desktop/layout_engine.hpp"

namespace vesk::ui::desktop {
namespace {

using testing::FakeScene;

constexpr double unlimited = LayoutEngine::unlimited;
// Left and right add 6 to a width, top and bottom 4 to a height; the sums in the cases below
// include them.
const Insets padding{.top = 1, .right = 2, .bottom = 3, .left = 4};

// The six sizes of a pane as its parent sees them, the other dimension not given.
struct Sizes {
    // The table fills these fields by position, so changing their order would silently change what
    // the cases expect.
    double minWidth;
    double minHeight;
    double prefWidth;
    double prefHeight;
    double maxWidth;
    double maxHeight;
};

struct SizeCase {
    std::string name;
    std::function<void(LayoutEngine&, FakeScene&)> build;
    LayoutMode mode;
    Insets insets{};
    Sizes expected;
};

// Parameters print as their case name.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class SizeQueries : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeQueries, AnswerForTheMode) {
    const SizeCase& c = GetParam();
    LayoutEngine engine(c.mode);
    FakeScene scene;
    c.build(engine, scene);
    const PaneContent content = scene.content(c.insets);
    EXPECT_DOUBLE_EQ(engine.minWidth(content, noSize), c.expected.minWidth);
    EXPECT_DOUBLE_EQ(engine.minHeight(content, noSize), c.expected.minHeight);
    EXPECT_DOUBLE_EQ(engine.prefWidth(content, noSize), c.expected.prefWidth);
    EXPECT_DOUBLE_EQ(engine.prefHeight(content, noSize), c.expected.prefHeight);
    EXPECT_DOUBLE_EQ(engine.maxWidth(content, noSize), c.expected.maxWidth);
    EXPECT_DOUBLE_EQ(engine.maxHeight(content, noSize), c.expected.maxHeight);
}

const auto nothing = [](LayoutEngine&, FakeScene&) {};

// Three children preferring 40, 50, 60 × 20, 30, 40 with minimum widths 10, 20, 30 and minimum heights 5.
void three(LayoutEngine&, FakeScene& scene) {
    scene.add(40, 20).minimum(10, 5);
    scene.add(50, 30).minimum(20, 5);
    scene.add(60, 40).minimum(30, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeQueries,
    ::testing::Values(
        // Without children every size is the insets alone, but for the grid's gaps and the masonry column.
        SizeCase{"EmptyFlex", nothing, LayoutMode::FLEX, padding, {6, 4, 6, 4, unlimited, unlimited}},
        SizeCase{"EmptyGridKeepsGaps", [](LayoutEngine& e, FakeScene&) { e.configureGrid(3, 10); },
                 LayoutMode::GRID, padding, {26, 4, 26, 4, unlimited, unlimited}},
        SizeCase{"EmptyBox", nothing, LayoutMode::BOX, padding, {6, 4, 6, 4, unlimited, unlimited}},
        SizeCase{"EmptyStack", nothing, LayoutMode::STACK, padding, {6, 4, 6, 4, unlimited, unlimited}},
        SizeCase{"EmptyDock", nothing, LayoutMode::DOCK, padding, {6, 4, 6, 4, unlimited, unlimited}},
        SizeCase{"EmptyMasonryPrefersOneColumn", nothing, LayoutMode::MASONRY, padding,
                 {6, 4, 186, 4, unlimited, unlimited}},
        SizeCase{"RowSumsWidths",
                 [](LayoutEngine& e, FakeScene& s) {
                     // Two gaps of 5 join the widths: 60 + 10 = 70 at least and 150 + 10 = 160
                     // preferred. The heights are those of the largest child, 5 and 40.
                     e.configureFlex(false, 5, MainAlignment::START, CrossAlignment::START, false);
                     three(e, s);
                 },
                 LayoutMode::FLEX, {}, {70, 5, 160, 40, unlimited, unlimited}},
        // Wrapping: the widest minimum; the preferred height wraps at the preferred width (one line).
        SizeCase{"WrappingRow",
                 [](LayoutEngine& e, FakeScene& s) {
                     e.configureFlex(false, 5, MainAlignment::START, CrossAlignment::START, true);
                     three(e, s);
                 },
                 LayoutMode::FLEX, {}, {30, 5, 160, 40, unlimited, unlimited}},
        SizeCase{"ColumnSumsHeights",
                 [](LayoutEngine& e, FakeScene& s) {
                     // Widths are the largest child plus 6, so 36 and 66. Heights add up the
                     // children, two gaps and the insets: 15 + 10 + 4 = 29 and 90 + 10 + 4 = 104.
                     e.configureFlex(true, 5, MainAlignment::START, CrossAlignment::START, false);
                     three(e, s);
                 },
                 LayoutMode::FLEX, padding, {36, 29, 66, 104, unlimited, unlimited}},
        // Minimum width 3 × (90 ÷ 2) + 2 × 10, whatever the breakpoints say.
        SizeCase{"GridSpanShare",
                 [](LayoutEngine& e, FakeScene& s) {
                     e.configureGrid(3, 10);
                     e.breakpoint(0, 1);
                     auto& child = s.add(120, 20).minimum(90, 8);
                     // The child's width is shared over its two columns without first taking off
                     // the gap between them: 120 ÷ 2 = 60 a column, so 3 × 60 + 2 × 10 + 6 = 206
                     // preferred.
                     e.gridItem(&child, 2);
                 },
                 LayoutMode::GRID, padding, {161, 12, 206, 24, unlimited, unlimited}},
        SizeCase{"DockMinimumShape",
                 [](LayoutEngine& e, FakeScene& s) {
                     // Top and bottom span the pane while left and centre stand side by side. The
                     // minimum width is the larger of 200 and 50 + 100, the minimum height 30 + 20
                     // + 80 = 130; the preferred height is likewise 35 + 25 + 90 = 150.
                     e.dockItem(&s.add(300, 35).minimum(200, 30), DockArea::TOP);
                     e.dockItem(&s.add(10, 25).minimum(10, 20), DockArea::BOTTOM);
                     e.dockItem(&s.add(60, 90).minimum(50, 80), DockArea::LEFT);
                     e.dockItem(&s.add(150, 70).minimum(100, 60), DockArea::CENTER);
                 },
                 LayoutMode::DOCK, {}, {200, 130, 300, 150, unlimited, unlimited}},
        SizeCase{"StackLargest", three, LayoutMode::STACK, {}, {30, 5, 60, 40, unlimited, unlimited}},
        // The masonry pane prefers one column however many children; its height packs them at that width.
        SizeCase{"MasonryPrefersOneColumn", three, LayoutMode::MASONRY, padding,
                 {36, 19, 186, 94, unlimited, unlimited}},
        SizeCase{"FixedBox",
                 [](LayoutEngine& e, FakeScene& s) {
                     three(e, s);
                     // A fixed size already covers the insets, so 100 and 60 come back as minimum,
                     // preferred and maximum with nothing added.
                     e.configureWidth(DimensionMode::FIXED, 100, 10, 500);
                     e.configureHeight(DimensionMode::FIXED, 60, 10, 500);
                 },
                 LayoutMode::BOX, padding, {100, 60, 100, 60, 100, 60}},
        SizeCase{"ContentBoxNeverGrowsBeyondPreferred",
                 [](LayoutEngine& e, FakeScene& s) {
                     s.add(300, 50);
                     // The minimum is exactly 10 although the insets alone take 20, because the
                     // setting replaces the computed value. The preferred 300 + 20 = 320 is below
                     // the limit of 500 and so becomes the maximum.
                     e.configureWidth(DimensionMode::CONTENT, 0, 10, 500);
                     // Here the limit is the smaller one, so the maximum is 30, while the
                     // preferred height stays 50: the limit does not cap it.
                     e.configureHeight(DimensionMode::CONTENT, 0, 0, 30);
                 },
                 LayoutMode::BOX, {.top = 0, .right = 10, .bottom = 0, .left = 10}, {10, 0, 320, 50, 320, 30}},
        SizeCase{"FillBoxGrowsToLimit",
                 [](LayoutEngine& e, FakeScene& s) {
                     s.add(300, 50);
                     // Filling lets the maximum reach the limit of 500 instead of stopping at the
                     // preferred 300; the height, not configured, stays unlimited.
                     e.configureWidth(DimensionMode::FILL, 0, 10, 500);
                 },
                 LayoutMode::BOX, {}, {10, 0, 300, 50, 500, unlimited}},
        SizeCase{"OnlyABoxHasLimits",
                 [](LayoutEngine& e, FakeScene& s) {
                     s.add(300, 50);
                     // The minimum setting still counts in a stack, hence 10, but neither the
                     // content mode nor the limit of 500 bounds its maximum.
                     e.configureWidth(DimensionMode::CONTENT, 0, 10, 500);
                 },
                 LayoutMode::STACK, {}, {10, 0, 300, 50, unlimited, unlimited}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(SizeQueryArguments, HeightsOfGridMeasureAtItsOwnPreferredWidthWhenNoneIsGiven) {
    LayoutEngine engine(LayoutMode::GRID);
    engine.configureGrid(2, 0);
    FakeScene scene;
    // Its heights follow the width: 2000 ÷ width.
    scene.add(100, 0).area(2000);
    scene.add(100, 0).area(2000);
    const PaneContent content = scene.content(padding);
    // Two columns of 100 plus 6 make 206, and at that width each child is 2000 ÷ 100 = 20 high.
    // Given 46, a column is (46 - 6) ÷ 2 = 20 wide and a child 2000 ÷ 20 = 100 high.
    EXPECT_DOUBLE_EQ(engine.prefWidth(content, noSize), 206);
    EXPECT_DOUBLE_EQ(engine.minHeight(content, noSize), 4 + 20);
    EXPECT_DOUBLE_EQ(engine.prefHeight(content, noSize), 4 + 20);
    // At a given width of 46 the columns are 20 wide.
    EXPECT_DOUBLE_EQ(engine.prefHeight(content, 46), 4 + 100);
}

TEST(SizeQueryArguments, VerticalFlexWidthWrapsAtTheGivenHeight) {
    LayoutEngine engine(LayoutMode::FLEX);
    engine.configureFlex(true, 0, MainAlignment::START, CrossAlignment::START, true);
    FakeScene scene;
    scene.add(30, 50);
    scene.add(40, 50);
    const PaneContent content = scene.content(padding);
    // With no height given nothing wraps, so one column is as wide as its widest child.
    EXPECT_DOUBLE_EQ(engine.prefWidth(content, noSize), 6 + 40);
    // A height of 54 leaves 50 for the content: two columns side by side.
    EXPECT_DOUBLE_EQ(engine.prefWidth(content, 54), 6 + 70);
}

}  // namespace
}  // namespace vesk::ui::desktop
