#include <gtest/gtest.h>

#include <vector>

#include <QtWidgets/QWidget>

#include "ui/component/node_extension.hpp"
#include "ui/component/scene_tracker.hpp"

namespace vesk::ui::component {
namespace {

// A window with a detached tree beside it: outer > middle > inner > leaf.
struct Trees {
    QWidget window;
    QWidget detached;
    QWidget* middle = new QWidget(&detached);
    QWidget* inner = new QWidget(middle);
    QWidget* leaf = new QWidget(inner);
    Trees() { window.show(); }
};

TEST(SceneTracker, AWidgetOutsideAShownWindowIsInNone) {
    Trees trees;
    const SceneTracker tracker(*trees.leaf);
    EXPECT_EQ(tracker.window().get(), nullptr);
    QWidget alone;
    EXPECT_EQ(SceneTracker(alone).window().get(), nullptr);
}

TEST(SceneTracker, IsToldWhenAnyAncestorMovesAndFollowsTheWindow) {
    Trees trees;
    SceneTracker& tracker = NodeExtension::of(*trees.leaf).scene();
    int moves = 0;
    std::vector<QWidget*> windows;
    tracker.addAncestorListener([&] { ++moves; });
    tracker.window().addListener([&](QWidget*, QWidget* window) { windows.push_back(window); });

    trees.middle->setParent(&trees.window);
    EXPECT_EQ(tracker.window().get(), &trees.window);
    // The new chain is watched: a move higher up is told too.
    QWidget other;
    auto* holder = new QWidget(&trees.window);
    trees.inner->setParent(holder);
    holder->setParent(&other);
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(tracker.window().get(), nullptr);
    other.show();
    EXPECT_EQ(tracker.window().get(), &other);
    // The old chain is not: moving the former middle tells nothing.
    trees.middle->setParent(&trees.detached);
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(windows, (std::vector<QWidget*>{&trees.window, nullptr, &other}));
}

TEST(SceneTracker, AShownTopLevelWidgetIsItsOwnWindow) {
    QWidget window;
    const SceneTracker tracker(window);
    EXPECT_EQ(tracker.window().get(), nullptr);
    window.show();
    EXPECT_EQ(tracker.window().get(), &window);
}

}  // namespace
}  // namespace vesk::ui::component
