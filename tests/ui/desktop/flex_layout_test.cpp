/*
 * Checks how the engine lays out children in a row or column, with growing, shrinking, wrapping
 * and alignment, and how it measures the extent across that direction. The table cases configure
 * an engine, register grow and shrink factors for each child, run one pass and compare rectangles
 * within a small tolerance. The separate tests cover insets, unmanaged children and measuring,
 * which is done without placing anything.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/desktop/fake_child.hpp"
#include "ui/desktop/layout_engine.hpp"

namespace vesk::ui::desktop {
namespace {

using testing::FakeScene;
using testing::Rect;

constexpr double none = LayoutEngine::unlimited;

// By default a child keeps its preferred size when there is room to spare and gives way when there
// is too little, down to a minimum of 0.
struct Child {
    double prefWidth = 0.0;
    double prefHeight = 0.0;
    // A minimum ends shrinking early. Children of 200 and 100 in 200 must lose 100; the first
    // would fall to 133.33 but stops at 180, so the second loses the other 80 and ends at 20.
    double minWidth = 0.0;
    double minHeight = 0.0;
    // A maximum ends growth early. With two children of 50 in 300 the free 200 would make each
    // 150; the first stops at 60, and the second gets the remaining 190 and ends at 240.
    double maxWidth = none;
    double maxHeight = none;
    double grow = 0.0;
    // This default is why a child of 150 alone on a line of 100 ends up 100 wide.
    double shrink = 1.0;
};

struct FlexCase {
    std::string name;
    // When true, children run downwards, and grow, shrink and the main alignment work on heights.
    // Two children of 30 with gap 5 in a height of 100 leave 35, so the one that grows becomes 65
    // tall.
    bool vertical = false;
    // Applies between neighbours in a line and also between wrapped lines, but not at the outer
    // edges.
    double gap = 0.0;
    // Places the free space that is left after growing. With 190 free and two children,
    // SPACE_AROUND gives each 95, half on either side: the first starts at 47.5 and the second at
    // 47.5 + 50 + 10 + 95 = 202.5. SPACE_EVENLY makes three equal parts of 63.33, so the second
    // starts at 2 × 63.33 + 60 = 186.67.
    MainAlignment main = MainAlignment::START;
    // Without wrapping, the reference is the whole pane: a child 20 tall centred in 100 starts at
    // 40. With wrapping it is the child's own line: beside a neighbour 40 tall it starts at 10.
    CrossAlignment cross = CrossAlignment::START;
    // A line breaks when the next child with its gap would exceed the available length; an exact
    // fit stays, as 3 × 100 + 2 × 10 does in 320.
    bool wrap = false;
    double width = 0.0;
    double height = 0.0;
    std::vector<Child> children{};
    std::vector<Rect> expected{};
};

// Parameters print as their case name.
void PrintTo(const FlexCase& c, std::ostream* out) { *out << c.name; }

class FlexLayout : public ::testing::TestWithParam<FlexCase> {};

TEST_P(FlexLayout, PlacesEveryChild) {
    const FlexCase& c = GetParam();
    LayoutEngine engine(LayoutMode::FLEX);
    // The arguments follow the order of the fields in the case, and the engine must be configured
    // before the pass.
    engine.configureFlex(c.vertical, c.gap, c.main, c.cross, c.wrap);
    FakeScene scene;
    for (const Child& spec : c.children) {
        auto& child = scene.add(spec.prefWidth, spec.prefHeight)
                          .minimum(spec.minWidth, spec.minHeight)
                          .maximum(spec.maxWidth, spec.maxHeight);
        // Called even for default factors, so each child's factors come from the table and not
        // from the engine's defaults.
        engine.flexItem(&child, spec.grow, spec.shrink);
    }
    engine.layout(scene.content(), c.width, c.height);
    const std::vector<Rect> placed = scene.placed();
    // Stops the test on a count mismatch, since the loop below indexes both lists.
    ASSERT_EQ(placed.size(), c.expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Thirds such as 400 / 3 cannot be held exactly, so an exact comparison could fail on the
        // last digit.
        EXPECT_TRUE(testing::near(placed[i], c.expected[i])) << "child " << i << ": " << placed[i];
    }
}

const Child fifty{.prefWidth = 50, .prefHeight = 20};
const Child hundred{.prefWidth = 100, .prefHeight = 20};

// When both children have a maximum, 60 and 200 in 300, the first round stops the first at 60 and
// the second round stops the other at 200; END then moves the line right by 300 − 260 = 40. A
// surplus of 0.00005 must leave the child at exactly 100, which the tolerance of near() is fine
// enough to check. In the column that wraps, 20 + 10 + 20 fills the height of 50, so the third
// child starts a new column at 100 + 10 = 110.
INSTANTIATE_TEST_SUITE_P(
    Table, FlexLayout,
    ::testing::Values(
        // Free 190 between two children of 50 in 300 with gap 10.
        FlexCase{.name = "SpaceBetween", .gap = 10, .main = MainAlignment::SPACE_BETWEEN, .width = 300,
                 .height = 100, .children = {fifty, fifty}, .expected = {{0, 0, 50, 20}, {250, 0, 50, 20}}},
        FlexCase{.name = "SpaceAround", .gap = 10, .main = MainAlignment::SPACE_AROUND, .width = 300,
                 .height = 100, .children = {fifty, fifty}, .expected = {{47.5, 0, 50, 20}, {202.5, 0, 50, 20}}},
        FlexCase{.name = "SpaceEvenly", .gap = 10, .main = MainAlignment::SPACE_EVENLY, .width = 300,
                 .height = 100, .children = {fifty, fifty},
                 .expected = {{190.0 / 3, 0, 50, 20}, {190.0 / 3 * 2 + 60, 0, 50, 20}}},
        FlexCase{.name = "OneChildSpaceAroundCentres", .main = MainAlignment::SPACE_AROUND, .width = 300,
                 .height = 20, .children = {fifty}, .expected = {{125, 0, 50, 20}}},
        FlexCase{.name = "OneChildSpaceEvenlyCentres", .main = MainAlignment::SPACE_EVENLY, .width = 300,
                 .height = 20, .children = {fifty}, .expected = {{125, 0, 50, 20}}},
        FlexCase{.name = "OneChildSpaceBetweenAtStart", .main = MainAlignment::SPACE_BETWEEN, .width = 300,
                 .height = 20, .children = {fifty}, .expected = {{0, 0, 50, 20}}},
        FlexCase{.name = "EndReachesFarEdge", .main = MainAlignment::END, .width = 300, .height = 20,
                 .children = {fifty}, .expected = {{250, 0, 50, 20}}},
        // Grow 1 and 3 share a free 100 as 25 and 75 in one round.
        FlexCase{.name = "GrowByFactors", .width = 200, .height = 20,
                 .children = {{.prefWidth = 50, .prefHeight = 20, .grow = 1},
                              {.prefWidth = 50, .prefHeight = 20, .grow = 3}},
                 .expected = {{0, 0, 75, 20}, {75, 0, 125, 20}}},
        // The first stops at its maximum and is frozen; the rest goes to the second in the next round.
        FlexCase{.name = "FrozenAtMaximum", .width = 300, .height = 20,
                 .children = {{.prefWidth = 50, .prefHeight = 20, .maxWidth = 60, .grow = 1},
                              {.prefWidth = 50, .prefHeight = 20, .grow = 1}},
                 .expected = {{0, 0, 60, 20}, {60, 0, 240, 20}}},
        // Both freeze within the two rounds a line of two gets; the 40 left over is placed by the alignment.
        FlexCase{.name = "RoundsEndWithSpaceLeft", .main = MainAlignment::END, .width = 300, .height = 20,
                 .children = {{.prefWidth = 50, .prefHeight = 20, .maxWidth = 60, .grow = 1},
                              {.prefWidth = 50, .prefHeight = 20, .maxWidth = 200, .grow = 1}},
                 .expected = {{40, 0, 60, 20}, {100, 0, 200, 20}}},
        // Shrinking weighs by shrink × basis: 200 and 100 give up 66.67 and 33.33.
        FlexCase{.name = "ShrinkByBasis", .width = 200, .height = 20,
                 .children = {{.prefWidth = 200, .prefHeight = 20}, {.prefWidth = 100, .prefHeight = 20}},
                 .expected = {{0, 0, 400.0 / 3, 20}, {400.0 / 3, 0, 200.0 / 3, 20}}},
        // The first stops at its minimum; the second takes the rest of the shrinking.
        FlexCase{.name = "ShrinkFrozenAtMinimum", .width = 200, .height = 20,
                 .children = {{.prefWidth = 200, .prefHeight = 20, .minWidth = 180},
                              {.prefWidth = 100, .prefHeight = 20}},
                 .expected = {{0, 0, 180, 20}, {180, 0, 20, 20}}},
        // Overflow: no negative free space is distributed, even when centring.
        FlexCase{.name = "OverflowPastFarEdge", .main = MainAlignment::CENTER, .width = 300, .height = 20,
                 .children = {{.prefWidth = 200, .prefHeight = 20, .minWidth = 200},
                              {.prefWidth = 200, .prefHeight = 20, .minWidth = 200}},
                 .expected = {{0, 0, 200, 20}, {200, 0, 200, 20}}},
        FlexCase{.name = "NoGrowthAlignmentPlacesFreeSpace", .main = MainAlignment::CENTER, .width = 300,
                 .height = 20, .children = {hundred}, .expected = {{100, 0, 100, 20}}},
        FlexCase{.name = "TinyFreeSpaceNotDistributed", .width = 100.00005, .height = 20,
                 .children = {{.prefWidth = 100, .prefHeight = 20, .grow = 1}}, .expected = {{0, 0, 100, 20}}},
        // 100 + 10 + 100 + 10 + 100 = 320 > 300: the third child starts a second line, gap below the first.
        FlexCase{.name = "WrapStartsNewLine", .gap = 10, .wrap = true, .width = 300, .height = 200,
                 .children = {hundred, hundred, hundred},
                 .expected = {{0, 0, 100, 20}, {110, 0, 100, 20}, {0, 30, 100, 20}}},
        FlexCase{.name = "WrapExactFitStays", .gap = 10, .wrap = true, .width = 320, .height = 200,
                 .children = {hundred, hundred, hundred},
                 .expected = {{0, 0, 100, 20}, {110, 0, 100, 20}, {220, 0, 100, 20}}},
        FlexCase{.name = "WideChildAloneInLine", .gap = 10, .wrap = true, .width = 100, .height = 200,
                 .children = {{.prefWidth = 150, .prefHeight = 20}, fifty},
                 .expected = {{0, 0, 100, 20}, {0, 30, 50, 20}}},
        FlexCase{.name = "CentreInWholeHeightWithoutWrap", .cross = CrossAlignment::CENTER, .width = 300,
                 .height = 100, .children = {fifty}, .expected = {{0, 40, 50, 20}}},
        // With wrap the line is as tall as its tallest child and the next line starts gap below it.
        FlexCase{.name = "CentreInLineWithWrap", .gap = 10, .cross = CrossAlignment::CENTER, .wrap = true,
                 .width = 110, .height = 200,
                 .children = {fifty, {.prefWidth = 50, .prefHeight = 40}, fifty},
                 .expected = {{0, 10, 50, 20}, {60, 0, 50, 40}, {0, 50, 50, 20}}},
        FlexCase{.name = "StretchWithinCrossLimits", .cross = CrossAlignment::STRETCH, .width = 300,
                 .height = 100, .children = {fifty, {.prefWidth = 50, .prefHeight = 20, .maxHeight = 30}},
                 .expected = {{0, 0, 50, 100}, {50, 0, 50, 30}}},
        FlexCase{.name = "EndCross", .cross = CrossAlignment::END, .width = 300, .height = 100,
                 .children = {fifty}, .expected = {{0, 80, 50, 20}}},
        FlexCase{.name = "ColumnStretchesAcross", .vertical = true, .gap = 5, .cross = CrossAlignment::STRETCH,
                 .width = 200, .height = 100,
                 .children = {{.prefWidth = 80, .prefHeight = 30}, {.prefWidth = 80, .prefHeight = 30, .grow = 1}},
                 .expected = {{0, 0, 200, 30}, {0, 35, 200, 65}}},
        FlexCase{.name = "ColumnWrapsIntoColumns", .vertical = true, .gap = 10, .wrap = true, .width = 300,
                 .height = 50, .children = {hundred, hundred, {.prefWidth = 60, .prefHeight = 20}},
                 .expected = {{0, 0, 100, 20}, {0, 30, 100, 20}, {110, 0, 60, 20}}}),
    [](const ::testing::TestParamInfo<FlexCase>& info) { return info.param.name; });

TEST(FlexLayoutPass, OffsetsByInsetsAndSkipsUnmanagedChildren) {
    LayoutEngine engine(LayoutMode::FLEX);
    engine.configureFlex(false, 10, MainAlignment::START, CrossAlignment::START, false);
    FakeScene scene;
    scene.add(50, 20);
    scene.add(70, 20).unmanaged();
    scene.add(50, 20);
    engine.layout(scene.content(Insets{.top = 3, .right = 5, .bottom = 5, .left = 7}), 300, 100);
    EXPECT_EQ(scene[0].placed(), (Rect{7, 3, 50, 20}));
    // Checks the count, because a rectangle of zeros alone would not prove that the child was left
    // out.
    EXPECT_EQ(scene[1].placements(), 0);
    // The x is 7 + 50 + 10 = 67: the unmanaged child takes neither its width of 70 nor a second
    // gap.
    EXPECT_EQ(scene[2].placed(), (Rect{67, 3, 50, 20}));
}

TEST(FlexMeasure, HeightOfWrappedLinesAndWidthOfColumn) {
    LayoutEngine row(LayoutMode::FLEX);
    row.configureFlex(false, 10, MainAlignment::START, CrossAlignment::START, true);
    FakeScene scene;
    scene.add(100, 20);
    scene.add(100, 40);
    scene.add(100, 30);
    // No factors are registered for these children, and the same list serves both the row and the
    // column engine.
    const auto children = scene.content().children;
    // Lines {20, 40} and {30}: 40 + 10 + 30.
    EXPECT_DOUBLE_EQ(row.flexCrossExtent(children, 300), 80);
    // The three children fit exactly, 3 × 100 + 2 × 10, so the result is the tallest child of a
    // single line.
    EXPECT_DOUBLE_EQ(row.flexCrossExtent(children, 320), 40);
    // An empty pane measures 0, with no gap added.
    EXPECT_DOUBLE_EQ(row.flexCrossExtent({}, 320), 0);
    // Without a width, as a column without a height, the children stand in one line.
    EXPECT_DOUBLE_EQ(row.flexCrossExtent(children, noSize), 40);

    LayoutEngine column(LayoutMode::FLEX);
    column.configureFlex(true, 10, MainAlignment::START, CrossAlignment::START, true);
    // Heights 20, 40 | 30 in a content height of 70: lines 100 and 100 wide, gap between.
    EXPECT_DOUBLE_EQ(column.flexCrossExtent(children, 70), 210);
    // Here the cross extent is a width: one column, as wide as its widest child.
    EXPECT_DOUBLE_EQ(column.flexCrossExtent(children, noSize), 100);
    EXPECT_DOUBLE_EQ(column.flexCrossExtent({}, 70), 0);
    column.configureFlex(true, 10, MainAlignment::START, CrossAlignment::START, false);
    // Without wrapping, the children stay in one column although 20 + 40 + 30 and two gaps come to
    // 110, more than the 70 available.
    EXPECT_DOUBLE_EQ(column.flexCrossExtent(children, 70), 100);
}

TEST(FlexMeasure, WrappingTextTakesTheHeightOfItsWidth) {
    LayoutEngine row(LayoutMode::FLEX);
    row.configureFlex(false, 0, MainAlignment::START, CrossAlignment::START, false);
    FakeScene scene;
    // The fixed height of 20 is what would show up if the measurement asked for a height without
    // passing a width.
    scene.add(100, 20).area(4000);
    scene.add(100, 20).area(4000);
    // Grown or not, each is 100 wide at a content width of 200, so 40 tall; shrunk to 50 wide, 80 tall.
    EXPECT_DOUBLE_EQ(row.flexCrossExtent(scene.content().children, 200), 40);
    // The widths must be settled before the heights are asked for; using the preferred width of
    // 100 here would give 40 instead of 80.
    EXPECT_DOUBLE_EQ(row.flexCrossExtent(scene.content().children, 100), 80);
}

}  // namespace
}  // namespace vesk::ui::desktop
