/*
 * Checks the layout engine without real widgets: a scene of fake children is passed in as content,
 * a pass runs for a given width and height, and the rectangles the children received are read
 * back. The engine holds the mode, its settings and the constraints per node, so the tests
 * configure it before they lay out or query. Constraints are keyed by a node's address and outlast
 * a pass. The value records are checked last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/desktop/fake_child.hpp"
#include "ui/desktop/layout_engine.hpp"

namespace vesk::ui::desktop {
namespace {

using testing::FakeScene;
using testing::FakeChild;
using testing::Rect;

TEST(LayoutEngineDefaults, NewPanesLayOutWithTheirDefaults) {
    FakeScene scene;
    scene.add(50, 20);
    scene.add(50, 30);
    // A grid: one column, gap 0.
    LayoutEngine grid(LayoutMode::GRID);
    grid.layout(scene.content(), 200, 100);
    // The single column takes the whole 200, so both children widen from 50, while the rows keep
    // their own heights of 20 and 30 and leave the lower half of the pane empty.
    EXPECT_EQ(scene.placed(), (std::vector<Rect>{{0, 0, 200, 20}, {0, 20, 200, 30}}));
    // A stack stretches.
    LayoutEngine stack(LayoutMode::STACK);
    stack.layout(scene.content(), 200, 100);
    EXPECT_EQ(scene[1].placed(), (Rect{0, 0, 200, 100}));
    // Masonry columns of at least 180: 359 holds one, 360 two.
    LayoutEngine masonry(LayoutMode::MASONRY);
    masonry.layout(scene.content(), 359, 100);
    EXPECT_EQ(scene[1].placed(), (Rect{0, 20, 359, 30}));
    masonry.layout(scene.content(), 360, 100);
    // The first child makes the left column 20 high, so the second goes to the top of the still
    // empty right one.
    EXPECT_EQ(scene[1].placed(), (Rect{180, 0, 180, 30}));
}

TEST(LayoutEngineDefaults, ContentBiasIsVerticalOnlyForAColumn) {
    for (const LayoutMode mode : {LayoutMode::FLEX, LayoutMode::GRID, LayoutMode::BOX, LayoutMode::STACK,
                                  LayoutMode::DOCK, LayoutMode::MASONRY}) {
        LayoutEngine engine(mode);
        EXPECT_EQ(engine.contentBias(), Orientation::HORIZONTAL) << name(mode);
        // Each mode in the list gets the same vertical setting, but only FLEX lets it change the
        // bias.
        engine.configureFlex(true, 0, MainAlignment::START, CrossAlignment::START, false);
        EXPECT_EQ(engine.contentBias(), mode == LayoutMode::FLEX ? Orientation::VERTICAL : Orientation::HORIZONTAL)
            << name(mode);
    }
}

TEST(LayoutEngineSettings, ConfigureWidthSetsTheSizeSettings) {
    LayoutEngine engine(LayoutMode::BOX);
    engine.configureWidth(DimensionMode::FIXED, 100, 10, 500);
    EXPECT_EQ(engine.minWidthSetting(), 100);
    EXPECT_EQ(engine.prefWidthSetting(), 100);
    EXPECT_EQ(engine.maxWidthSetting(), 100);
    // The earlier fixed 100 must not linger: the preferred and maximum widths go back to being
    // computed, and only the minimum takes a number.
    engine.configureWidth(DimensionMode::CONTENT, 0, 10, 500);
    EXPECT_EQ(engine.minWidthSetting(), 10);
    EXPECT_EQ(engine.prefWidthSetting(), LayoutEngine::useComputedSize);
    EXPECT_EQ(engine.maxWidthSetting(), LayoutEngine::useComputedSize);
    // The height settings are untouched.
    EXPECT_EQ(engine.minHeightSetting(), LayoutEngine::useComputedSize);
}

TEST(LayoutEngineSettings, BreakpointForTheSameWidthReplacesAndClearEmpties) {
    LayoutEngine engine(LayoutMode::GRID);
    engine.breakpoint(600, 2);
    engine.breakpoint(600, 3);
    EXPECT_EQ(engine.columnCount(700), 3);
    // A breakpoint's width is a lower bound, so 599 falls short of 600 and the grid's own count of
    // 1 applies.
    EXPECT_EQ(engine.columnCount(599), 1);
    engine.clearBreakpoints();
    EXPECT_EQ(engine.columnCount(700), 1);
}

TEST(LayoutEngineConstraints, ForgottenNodeCountsWithTheDefaults) {
    LayoutEngine engine(LayoutMode::FLEX);
    int kept = 0;
    int removed = 0;
    engine.flexItem(&removed, 2, 0);
    engine.gridItem(&removed, 3);
    engine.dockItem(&removed, DockArea::LEFT);
    engine.flexItem(&kept, 1, 0);
    engine.forget(&removed);
    EXPECT_EQ(engine.flexSizing(&kept), FlexSizing(1, 0));
    EXPECT_EQ(engine.constraintCount(), 1U);
    EXPECT_EQ(engine.flexSizing(&removed), FlexSizing(0, 1));
    EXPECT_EQ(engine.gridSpan(&removed), 1);
    EXPECT_EQ(engine.dockArea(&removed), DockArea::CENTER);
}

TEST(LayoutEngineConstraints, EmptyPanePositionsNothingAndKeepsConstraints) {
    LayoutEngine engine(LayoutMode::DOCK);
    int node = 0;
    engine.dockItem(&node, DockArea::TOP);
    FakeScene scene;
    engine.layout(scene.content(), 100, 100);
    EXPECT_EQ(engine.dockArea(&node), DockArea::TOP);
}

// In the hash, 1.0 gives 1072693248 and 0.5 gives 1071644672; 31 times the first plus the second
// is 34325135360, which wraps to -34603008 in 32 bits.
TEST(LayoutRecords, ValueEqualityHashAndText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaNs count as equal whatever their sign bit, yet 0.0 differs from -0.0, so record equality
    // is not the plain comparison of doubles.
    EXPECT_EQ(FlexSizing(nan, 1), FlexSizing(-nan, 1));
    EXPECT_NE(FlexSizing(0.0, 1), FlexSizing(-0.0, 1));
    // 31 × hash(1.0) + hash(0.5), wrapping.
    EXPECT_EQ(FlexSizing(1, 0.5).hashCode(), -34603008);
    EXPECT_EQ(FlexSizing(1, 0.5).toString(), "FlexSizing[grow=1.0, shrink=0.5]");

    FakeScene scene;
    FakeChild& child = scene.add(1, 1);
    const GridPlacement placement(&child, 1, 2, 3);
    EXPECT_EQ(placement, GridPlacement(&child, 1, 2, 3));
    EXPECT_NE(placement, GridPlacement(&child, 1, 2, 1));
    EXPECT_EQ(placement.hashCode(), GridPlacement(&child, 1, 2, 3).hashCode());
    EXPECT_EQ(placement.toString(), "GridPlacement[node=FakeChild, row=1, column=2, span=3]");
}

}  // namespace
}  // namespace vesk::ui::desktop
