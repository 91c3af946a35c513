/*
 * Scrolls a 400-high viewport by its bar, by scrollTo and by the anchor's links, and checks which
 * item ends up active and which link carries the active style class. Control runs both ways:
 * scrollTo and the links move the bar, and a moved bar picks the active item from the section
 * tops. The scene owns the widgets and a manual clock, so smooth scrolling moves on when a test
 * advances that clock. Tests call fill before they scroll or click, because the anchor knows
 * sections through its item list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/anchor.hpp"
#include "ui/component/manual_clock.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

using std::chrono::milliseconds;
using ItemRef = Anchor::ItemRef;

// A viewport 400 high over content of the given height, with sections 50
// high at the given tops, and an anchor beside it (in the window or not).
struct Scene {
    QWidget window;
    QScrollArea* area = new QScrollArea;
    QWidget* content = new QWidget;
    std::vector<QWidget*> sections;
    testing::ManualClock clock;
    // Members are initialised in declaration order, so area and clock have to stay above the
    // anchor, whose constructor takes both.
    Anchor* anchor = new Anchor(area, &clock);

    Scene(int height, const std::vector<int>& tops, bool anchorInWindow = true) {
        content->setFixedSize(300, height);
        for (const int top : tops) {
            auto* section = new QWidget(content);
            section->setGeometry(0, top, 300, 50);
            sections.push_back(section);
        }
        // Without a frame or a horizontal bar the viewport keeps the full 400 pixels, so the
        // vertical bar's maximum is the content height minus 400. The numbers in the tests rest on
        // this: a height of 1000 gives 600, and 1200 gives 800.
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(content);
        area->setFixedSize(320, 400);
        auto* row = new QHBoxLayout(&window);
        if (anchorInWindow) {
            row->addWidget(anchor);
        }
        row->addWidget(area);
        window.show();
    }
    ~Scene() {
        // Adding the anchor to the row makes it a child of the window, which then deletes it. An
        // anchor that was never added has no parent, so it is deleted here.
        if (anchor->parent() == nullptr) {
            delete anchor;
        }
    }

    // Makes one item per section, in the order of the tops, and returns the same shared pointers
    // it gave the anchor. Tests can therefore compare the active item by identity and not by
    // title.
    std::vector<ItemRef> fill() {
        std::vector<ItemRef> items;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            items.push_back(std::make_shared<const Anchor::Item>(QString("Section %1").arg(i), sections[i]));
        }
        anchor->getItems().setAll(items);
        return items;
    }
    [[nodiscard]] QScrollBar& bar() const { return *area->verticalScrollBar(); }
    // The texts of the links marked active.
    [[nodiscard]] std::vector<std::string> marked() const {
        std::vector<std::string> texts;
        for (const QPushButton* link : anchor->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (NodeExtension::find(*link)->styleClass().contains("vesk-anchor-active")) {
                texts.push_back(link->text().toStdString());
            }
        }
        return texts;
    }
};

// The section at 300 can reach the top. The one at 900 would need a bar value of 900, but the bar
// stops at 600, and scrollTo still makes its target active.
TEST(Anchor, ScrollsASectionsTopToTheViewportTopAsFarAsTheContentAllows) {
    Scene scene(1000, {0, 300, 900});
    const auto items = scene.fill();
    ASSERT_EQ(scene.bar().maximum(), 600);
    scene.anchor->scrollTo(items[1]);
    EXPECT_EQ(scene.bar().value(), 300);
    EXPECT_EQ(scene.anchor->getActiveItem(), items[1]);
    scene.anchor->scrollTo(items[2]);
    EXPECT_EQ(scene.bar().value(), 600);
    EXPECT_EQ(scene.anchor->getActiveItem(), items[2]);

    // Content shorter than the viewport scrolls nowhere.
    Scene short_(300, {0, 120});
    const auto shortItems = short_.fill();
    short_.anchor->scrollTo(shortItems[1]);
    EXPECT_EQ(short_.bar().value(), 0);
    EXPECT_EQ(short_.anchor->getActiveItem(), shortItems[1]);
}

TEST(Anchor, TheActiveItemIsTheLastSectionReachedWhileScrolling) {
    // Two sections share the top 600: the earlier item wins.
    Scene scene(1200, {100, 300, 600, 600});
    const auto items = scene.fill();
    // Above every section: nothing is chosen.
    EXPECT_EQ(scene.anchor->getActiveItem(), nullptr);
    struct Step {
        int value;
        std::size_t active;
    };
    // A section 1 pixel below the viewport's top counts as reached.
    const Step steps[] = {{99, 0}, {250, 0}, {299, 1}, {600, 2}, {800, 2}, {150, 0}};
    // A section counts as reached when its top is at most the bar value plus 1. At 99 the top 100
    // qualifies, at 250 the top 300 does not, and at 299 it does. The value 800 is the end of the
    // bar, and the last step shows that scrolling back up moves the choice back too.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        scene.bar().setValue(step.value);
        EXPECT_EQ(scene.anchor->getActiveItem(), items[step.active]);
    }
    // At 0 no section is reached, as the first top is 100, yet the last active item is kept. A
    // null active item is seen above only because nothing had been reached before.
    scene.bar().setValue(0);
    EXPECT_EQ(scene.anchor->getActiveItem(), items[0]);
    EXPECT_EQ(scene.marked(), std::vector<std::string>{"Section 0"});
}

// The bar moves to 400 while the anchor has no window, which leaves the active item null. No
// scrolling follows the attachment, so the anchor has to read the bar's present value itself: 300
// lies within 400, which selects the second item.
TEST(Anchor, FollowsScrollingOnlyInAWindowAndCatchesUpWhenAttached) {
    Scene scene(1000, {0, 300}, false);
    const auto items = scene.fill();
    scene.bar().setValue(400);
    EXPECT_EQ(scene.anchor->getActiveItem(), nullptr);
    scene.window.layout()->addWidget(scene.anchor);
    scene.anchor->show();
    EXPECT_EQ(scene.anchor->getActiveItem(), items[1]);
}

TEST(Anchor, MarksTheActiveItemsLinkByIdentity) {
    Scene scene(1000, {0, 300, 600});
    auto items = scene.fill();
    scene.anchor->setActiveItem(items[1]);
    EXPECT_EQ(scene.marked(), std::vector<std::string>{"Section 1"});
    // This item has the same title and section as the one in the list but is another object, so no
    // link matches it.
    scene.anchor->setActiveItem(std::make_shared<const Anchor::Item>("Section 1", scene.sections[1]));
    EXPECT_EQ(scene.marked(), std::vector<std::string>{});

    // The active section gone from the items: the item now at its place
    // (clamped to the last) becomes active, and its link is marked.
    scene.anchor->setActiveItem(items[2]);
    // The active item stood at index 2, and the new list ends at index 1, so the choice is clamped
    // to 1. Removing that item then clamps it to 0, and an empty list leaves no active item.
    scene.anchor->getItems().setAll({items[0], items[1]});
    EXPECT_EQ(scene.anchor->getActiveItem(), items[1]);
    EXPECT_EQ(scene.marked(), std::vector<std::string>{"Section 1"});
    scene.anchor->getItems().remove(items[1]);
    EXPECT_EQ(scene.anchor->getActiveItem(), items[0]);
    scene.anchor->getItems().setAll({});
    EXPECT_EQ(scene.anchor->getActiveItem(), nullptr);
}

TEST(Anchor, ALinkScrollsSmoothlyAndMarksTheSectionItReaches) {
    Scene scene(1000, {0, 300, 600, 900});
    const auto items = scene.fill();
    const auto links = scene.anchor->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(links.size(), 4);
    // The target at 900 is clamped to the bar's maximum of 600. The click only starts the
    // movement: the bar stays at 0 until the clock advances, and it arrives within 240
    // milliseconds. Unlike scrollTo, a link leaves the choice of the active item to the position
    // reached.
    QTest::mouseClick(links[3], Qt::LeftButton);
    EXPECT_EQ(scene.bar().value(), 0);
    scene.clock.advance(milliseconds(120));
    EXPECT_GT(scene.bar().value(), 500);
    EXPECT_LT(scene.bar().value(), 600);
    scene.clock.advance(milliseconds(120));
    EXPECT_EQ(scene.bar().value(), 600);
    // The last section cannot reach the top: the one at 600 did.
    EXPECT_EQ(scene.anchor->getActiveItem(), items[2]);

    // Closed, the links jump.
    scene.anchor->close();
    QTest::mouseClick(scene.anchor->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)[0],
                      Qt::LeftButton);
    // The clock was not advanced after this click, so the bar went from 600 to 0 within the click
    // itself.
    EXPECT_EQ(scene.bar().value(), 0);
}

TEST(Anchor, RefusesSectionsOutsideTheContent) {
    Scene scene(1000, {0});
    QWidget elsewhere;
    const auto stray = std::make_shared<const Anchor::Item>("Stray", &elsewhere);
    // Starting at 100 makes an unwanted jump to the top visible in the check after the click.
    scene.bar().setValue(100);
    // The same stray item is refused with an exception when passed to scrollTo but ignored when
    // its link is clicked, so a click handler never has to deal with the failure.
    EXPECT_EQ(vesk::testing::outcome([&] { scene.anchor->scrollTo(stray); }),
              "StateError: Target must belong to the scroll content");
    EXPECT_EQ(vesk::testing::outcome([&] { scene.anchor->scrollTo(nullptr); }), "MissingValueError");
    // A link to it does nothing.
    scene.anchor->getItems().setAll({stray});
    QTest::mouseClick(scene.anchor->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)[0],
                      Qt::LeftButton);
    EXPECT_EQ(scene.bar().value(), 100);
    EXPECT_EQ(vesk::testing::outcome([&] { Anchor::Item("x", nullptr); }), "MissingValueError");
    EXPECT_EQ(vesk::testing::outcome([&] { Anchor(nullptr); }), "MissingValueError");
    EXPECT_EQ(vesk::testing::outcome([&] { scene.anchor->setScrollPane(nullptr); }), "MissingValueError");
}

}  // namespace
}  // namespace vesk::ui::component
