/*
 * Runs tables of cases through the layout engine for docked children and for box and stack panes.
 * Each case builds a scene of fake children, hands their areas or alignments to the engine, runs
 * one pass over the scene's content and compares the recorded rectangles with the expected ones.
 * Rectangles are compared exactly, which works because the expected numbers are whole and come
 * from simple sums and halves.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/desktop/fake_child.hpp"
#include "ui/desktop/layout_engine.hpp"

namespace vesk::ui::desktop {
namespace {

using testing::FakeScene;
using testing::Rect;

// The sizes left at 0 matter: a top child with a preferred width of 0 is still expected to be as
// wide as the pane, so that width has to come from the pane and not from the child.
struct Docked {
    double prefWidth = 0.0;
    double prefHeight = 0.0;
    std::optional<DockArea> area{};  // none: never configured
    double minWidth = 0.0;
    double minHeight = 0.0;
};

// The width and height are those of the whole pane, insets included. The expected rectangles stand
// in child order, not in the order in which the areas are served.
struct DockCase {
    std::string name;
    double width = 0.0;
    double height = 0.0;
    Insets insets{};
    std::vector<Docked> children{};
    std::vector<Rect> expected{};
};

// Parameters print as their case name.
void PrintTo(const DockCase& c, std::ostream* out) { *out << c.name; }

class DockLayout : public ::testing::TestWithParam<DockCase> {};

// With top 50, bottom 40 and left 100 in 400 × 300, the top and bottom take the full width first.
// The left child then gets the height between them, 300 − 50 − 40 = 210, and the centre what
// remains, 300 × 210 at (100, 50).
TEST_P(DockLayout, GivesEdgesInFixedOrderAndTheRestToTheCentre) {
    const DockCase& c = GetParam();
    LayoutEngine engine(LayoutMode::DOCK);
    FakeScene scene;
    for (const Docked& spec : c.children) {
        auto& child = scene.add(spec.prefWidth, spec.prefHeight).minimum(spec.minWidth, spec.minHeight);
        // A child without an area is never announced to the engine, which tests the engine's own
        // default.
        if (spec.area) {
            // The engine is given the child's address, so the child must not move before the pass;
            // the scene keeps addresses stable.
            engine.dockItem(&child, *spec.area);
        }
    }
    engine.layout(scene.content(c.insets), c.width, c.height);
    EXPECT_EQ(scene.placed(), c.expected);
}

const Docked top{.prefHeight = 50, .area = DockArea::TOP};
const Docked bottom{.prefHeight = 40, .area = DockArea::BOTTOM};
const Docked left{.prefWidth = 100, .area = DockArea::LEFT};
const Docked centre{.area = DockArea::CENTER};

// With insets, 420 × 310 leaves 400 × 300 starting at (10, 5), so the left child starts at 5 + 50
// = 55 and is 250 tall. In a height of 80 the top takes 50, and the bottom, which asks for 50,
// gets 30. A right child that prefers 120 is cut to the 100 available and so starts at 0. Right
// children of 30 and 40 start at 400 − 30 = 370 and 370 − 40 = 330, below top children that use 10
// + 20. The final function names each test, so case names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DockLayout,
    ::testing::Values(
        DockCase{.name = "FourAreas", .width = 400, .height = 300, .children = {top, bottom, left, centre},
                 .expected = {{0, 0, 400, 50}, {0, 260, 400, 40}, {0, 50, 100, 210}, {100, 50, 300, 210}}},
        DockCase{.name = "ChildOrderDoesNotMatter", .width = 400, .height = 300,
                 .children = {centre, left, bottom, top},
                 .expected = {{100, 50, 300, 210}, {0, 50, 100, 210}, {0, 260, 400, 40}, {0, 0, 400, 50}}},
        DockCase{.name = "OffsetByInsets", .width = 420, .height = 310,
                 .insets = {.top = 5, .right = 10, .bottom = 5, .left = 10}, .children = {top, left, centre},
                 .expected = {{10, 5, 400, 50}, {10, 55, 100, 250}, {110, 55, 300, 250}}},
        // The bottom gets what the top leaves; the middle row has height 0 and falls back to its minimum.
        DockCase{.name = "EdgesUseUpTheHeight", .width = 400, .height = 80,
                 .children = {top, {.prefHeight = 50, .area = DockArea::BOTTOM},
                              {.prefWidth = 100, .area = DockArea::LEFT, .minHeight = 10},
                              {.area = DockArea::CENTER, .minHeight = 12}},
                 .expected = {{0, 0, 400, 50}, {0, 50, 400, 30}, {0, 50, 100, 10}, {100, 50, 300, 12}}},
        // Without an area entry a child is a centre child; two centre children overlap exactly.
        DockCase{.name = "CentreChildrenOverlap", .width = 400, .height = 300, .children = {{}, centre},
                 .expected = {{0, 0, 400, 300}, {0, 0, 400, 300}}},
        DockCase{.name = "RightChildLimitedToFreeWidth", .width = 100, .height = 50,
                 .children = {{.prefWidth = 120, .area = DockArea::RIGHT}}, .expected = {{0, 0, 100, 50}}},
        // Several top children stack downwards, several right ones leftwards from the edge (the first rightmost).
        DockCase{.name = "SeveralPerEdge", .width = 400, .height = 300,
                 .children = {{.prefHeight = 10, .area = DockArea::TOP}, {.prefHeight = 20, .area = DockArea::TOP},
                              {.prefWidth = 30, .area = DockArea::RIGHT},
                              {.prefWidth = 40, .area = DockArea::RIGHT}},
                 .expected = {{0, 0, 400, 10}, {0, 10, 400, 20}, {370, 30, 30, 270}, {330, 30, 40, 270}}},
        DockCase{.name = "NoChildren", .width = 400, .height = 300}),
    [](const ::testing::TestParamInfo<DockCase>& info) { return info.param.name; });

// Cases that leave the alignments out test stretching in both directions, limited by the child's
// maximum.
struct CellCase {
    std::string name;
    LayoutMode mode = LayoutMode::BOX;
    CrossAlignment horizontal = CrossAlignment::STRETCH;
    CrossAlignment vertical = CrossAlignment::STRETCH;
    double width = 0.0;
    double height = 0.0;
    Insets insets{};
    Rect expected;
};

// Parameters print as their case name.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class BoxAndStack : public ::testing::TestWithParam<CellCase> {};

// The child prefers 100 × 50 and is at most 150 wide.
TEST_P(BoxAndStack, PlaceTheChildInTheContentRectangle) {
    const CellCase& c = GetParam();
    LayoutEngine engine(c.mode);
    // Called for box cases too; those keep STRETCH in both directions.
    engine.configureStack(c.horizontal, c.vertical);
    FakeScene scene;
    // The minimum of 20 × 10 decides the cases where the pane is smaller than the child. The
    // height has no upper limit, so stretching can fill it.
    scene.add(100, 50).maximum(150, LayoutEngine::unlimited).minimum(20, 10);
    engine.layout(scene.content(c.insets), c.width, c.height);
    EXPECT_EQ(scene[0].placed(), c.expected);
}

// Centring 100 × 50 in 400 × 300 gives x = (400 − 100) / 2 = 150 and y = (300 − 50) / 2 = 125;
// aligning to the end gives x = 400 − 100 = 300. In a 10 × 4 cell the child keeps 20 × 10, so
// centring gives (10 − 20) / 2 = −5 and the end gives 4 − 10 = −6. An inset sum of 12 in a width
// of 8 would leave −4, which counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BoxAndStack,
    ::testing::Values(
        CellCase{.name = "BoxKeepsMaximumAtLeft", .width = 400, .height = 300, .expected = {0, 0, 150, 300}},
        CellCase{.name = "BoxInsidePadding", .width = 400, .height = 300,
                 .insets = {.top = 4, .right = 6, .bottom = 4, .left = 6}, .expected = {6, 4, 150, 292}},
        // Narrower than its insets: a content size of 0, and the child keeps its minimum.
        CellCase{.name = "BoxNarrowerThanInsets", .width = 8, .height = 300,
                 .insets = {.top = 0, .right = 6, .bottom = 0, .left = 6}, .expected = {6, 0, 20, 300}},
        CellCase{.name = "StackDefaultsStretch", .mode = LayoutMode::STACK, .width = 400, .height = 300,
                 .expected = {0, 0, 150, 300}},
        CellCase{.name = "StackCentreCentre", .mode = LayoutMode::STACK, .horizontal = CrossAlignment::CENTER,
                 .vertical = CrossAlignment::CENTER, .width = 400, .height = 300, .expected = {150, 125, 100, 50}},
        CellCase{.name = "StackEndStretch", .mode = LayoutMode::STACK, .horizontal = CrossAlignment::END,
                 .vertical = CrossAlignment::STRETCH, .width = 400, .height = 300, .expected = {300, 0, 100, 300}},
        CellCase{.name = "StackStartReducedToContent", .mode = LayoutMode::STACK,
                 .horizontal = CrossAlignment::START, .vertical = CrossAlignment::START, .width = 60, .height = 30,
                 .expected = {0, 0, 60, 30}},
        // A child whose minimum exceeds the cell overflows equally on both sides when centred.
        CellCase{.name = "StackCentreOverflowsBothSides", .mode = LayoutMode::STACK,
                 .horizontal = CrossAlignment::CENTER, .vertical = CrossAlignment::END, .width = 10, .height = 4,
                 .expected = {-5, -6, 20, 10}}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return info.param.name; });

TEST(BoxAndStackPass, SeveralChildrenOverlapAndNoneMeansNothing) {
    LayoutEngine engine(LayoutMode::BOX);
    FakeScene scene;
    scene.add(10, 10);
    scene.add(20, 20);
    engine.layout(scene.content(), 100, 80);
    // Neither child has a maximum, so the different preferred sizes must not lead to different
    // rectangles.
    EXPECT_EQ(scene[0].placed(), scene[1].placed());
    FakeScene empty;
    // There is no result to compare; the pass over an empty pane just has to return normally.
    engine.layout(empty.content(), 100, 80);
}

}  // namespace
}  // namespace vesk::ui::desktop
