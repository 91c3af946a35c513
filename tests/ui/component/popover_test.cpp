/*
 * Exercises a panel anchored to an owner widget, and the shadow drawn around a pop-up, with real
 * Qt widgets, which need a QApplication to exist before the first one is built. Tests that show
 * the panel build a Scene, call show, hide or close, then read the panel's position, opacity and
 * theme back, with a counter recording how often the hidden callback ran. Time moves just when a
 * test advances the clock, so the entrance can be stopped part way. Hiding leaves the panel ready
 * for another show, while closing is final.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/closing_probe.hpp"
#include "ui/component/drawer.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/manual_clock.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/popover.hpp"
#include "ui/component/popup_shadow.hpp"

namespace vesk::ui::component {
namespace {

using std::chrono::milliseconds;

// A themed window with an owner button, and a panel below the button whose
// entrance runs on a hand-moved clock.
struct Scene {
    QWidget* page = new QWidget;
    App app{page};
    QPushButton* owner = new QPushButton("Open", page);
    QLabel* content = new QLabel("Inside");
    testing::ManualClock clock;
    // Takes the clock's address, so the clock is declared above it: members are destroyed in
    // reverse order, and the clock then outlives the panel.
    Popover popover{owner, content, ContentOwnership::OWNED, &clock};
    int hidden = 0;

    Scene() {
        app.setThemeCss("-vesk-canvas: white");
        owner->setGeometry(40, 30, 80, 24);
        app.resize(400, 300);
        app.move(100, 100);
        app.show();
        popover.setOnHidden([this] { ++hidden; });
    }
    ~Scene() {
        // Closes the panel while its owner still exists, since deleting the page deletes the
        // button as its child.
        popover.close();
        delete page;
    }
};

TEST(Popover, PlacesThePanelAtTheOwnersBottomLeftPlusTheGapOrAboveItWithinTheScreen) {
    struct Case {
        QRect owner;
        QSize panel;
        QPoint at;
    };
    const QRect screen(0, 0, 800, 600);
    // The gap is 4. First case: 100 + 24 + 4 = 128. Sticking out right: 700 + 200 passes 800, so x
    // becomes 800 - 200 = 600. Near the bottom: 560 + 24 + 4 + 100 = 688 passes 600, so the panel
    // goes above, at 560 - 4 - 100 = 456. With room on neither side, y becomes 600 - 560 = 40.
    const Case cases[] = {
        {{100, 100, 80, 24}, {200, 100}, {100, 128}},
        // Sticking out right: moved back in; below: above the owner.
        {{700, 100, 80, 24}, {200, 100}, {600, 128}},
        {{100, 560, 80, 24}, {200, 100}, {100, 456}},
        // Room neither below nor above: moved back in, over the owner.
        {{100, 60, 80, 24}, {200, 560}, {100, 40}},
        // Left of the screen, and larger than it: the top left stays visible.
        {{-50, 100, 80, 24}, {200, 100}, {0, 128}},
        {{100, 100, 80, 24}, {900, 700}, {0, 0}},
    };
    for (const Case& testCase : cases) {
        // Packs the owner's corner into one number for the failure message, so (700, 100) prints
        // 700100. The first and last cases share an owner and print the same number; their panel
        // sizes tell them apart.
        SCOPED_TRACE(testCase.owner.x() * 1000 + testCase.owner.y());
        EXPECT_EQ(Popover::placement(testCase.owner, testCase.panel, screen), testCase.at);
    }
    // Without a screen the panel goes where it falls.
    EXPECT_EQ(Popover::placement({700, 590, 80, 24}, {200, 100}, {}), QPoint(700, 618));
}

TEST(Popover, ShowsBelowItsOwnerWithTheOwnersThemeAndEntersOnce) {
    Scene scene;
    scene.popover.show();
    ASSERT_TRUE(scene.popover.isShowing());
    // The panel below the owner, its shadow's margin around it.
    EXPECT_EQ(scene.popover.popup().pos() + QPoint(Popover::SHADOW.left(), Popover::SHADOW.top()),
              scene.owner->mapToGlobal(QPoint(0, 24 + Popover::GAP)));
    ConfigProvider& provider = scene.popover.provider();
    EXPECT_TRUE(NodeExtension::of(provider).styleClass().contains("vesk-popover"));
    // The theme text comes back with a closing semicolon that the Scene did not write, so the
    // comparisons here include it.
    EXPECT_EQ(provider.getThemeCss(), "-vesk-canvas: white;");
    EXPECT_EQ(provider.getContent(), scene.content);

    NodeExtension& extension = NodeExtension::of(provider);
    // Before the clock moves, the panel is fully clear and 8 pixels above its resting place. Two
    // steps of 120 ms bring it to its end values.
    EXPECT_EQ(extension.opacity().get(), 0.0);
    EXPECT_EQ(extension.translateY().get(), -8.0);
    scene.clock.advance(milliseconds(120));
    // Kept as read rather than compared with 0.5, so the test does not depend on the shape of the
    // easing curve.
    const double halfway = extension.opacity().get();
    // A second show neither restarts the entrance nor hides anything.
    scene.popover.show();
    EXPECT_EQ(extension.opacity().get(), halfway);
    scene.clock.advance(milliseconds(120));
    EXPECT_EQ(extension.opacity().get(), 1.0);
    EXPECT_EQ(extension.translateY().get(), 0.0);
    // Compared once the entrance is over, when the provider fills the pop-up window except for the
    // margin left for the shadow.
    EXPECT_EQ(provider.geometry(), scene.popover.popup().rect().marginsRemoved(Popover::SHADOW));
    EXPECT_EQ(scene.hidden, 0);
}

TEST(Popover, HidesOnRequestAndStopsFollowingTheTheme) {
    Scene scene;
    scene.popover.show();
    scene.app.setThemeCss("-vesk-canvas: gray");
    EXPECT_EQ(scene.popover.provider().getThemeCss(), "-vesk-canvas: gray;");
    // Stops part way through the entrance, so that the hide below has a running animation to
    // finish.
    scene.clock.advance(milliseconds(60));
    scene.popover.hide();
    EXPECT_FALSE(scene.popover.isShowing());
    EXPECT_EQ(scene.hidden, 1);
    // The entrance jumped to its end.
    EXPECT_EQ(NodeExtension::of(scene.popover.provider()).opacity().get(), 1.0);
    // Hiding a hidden panel does nothing, and the callback does not run a second time.
    scene.popover.hide();
    EXPECT_EQ(scene.hidden, 1);
    scene.app.setThemeCss("-vesk-canvas: black");
    EXPECT_EQ(scene.popover.provider().getThemeCss(), "-vesk-canvas: gray;");
    // The change to black was missed while hidden; showing again reads the owner's current theme
    // and catches up.
    scene.popover.show();
    EXPECT_EQ(scene.popover.provider().getThemeCss(), "-vesk-canvas: black;");
}

TEST(Popover, HidesByItselfOnAPressOutsideOrEscape) {
    Scene scene;
    scene.popover.show();
    // Inside the content: stays open.
    QTest::mouseClick(scene.content, Qt::LeftButton);
    EXPECT_TRUE(scene.popover.isShowing());
    // On the owner's window: hides, and the press does not reach the button.
    int clicked = 0;
    QObject::connect(scene.owner, &QPushButton::clicked, [&] { ++clicked; });
    // The click is aimed at the button itself, so a count of 0 means that the press was used up by
    // closing the panel.
    QTest::mouseClick(scene.owner, Qt::LeftButton);
    EXPECT_FALSE(scene.popover.isShowing());
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(scene.hidden, 1);

    scene.popover.show();
    // The key goes to the owner rather than to the panel, and still hides it. The hidden count is
    // a running total: one more for each way of hiding.
    QTest::keyClick(scene.owner, Qt::Key_Escape);
    EXPECT_FALSE(scene.popover.isShowing());
    EXPECT_EQ(scene.hidden, 2);
    // The owner's window going away takes the panel with it.
    scene.popover.show();
    scene.app.hide();
    EXPECT_FALSE(scene.popover.isShowing());
    EXPECT_EQ(scene.hidden, 3);
}

TEST(Popover, ClosesWhenItsOwnerLeavesTheWindowWhileShowing) {
    Scene scene;
    scene.popover.show();
    // Without a parent the button is no longer inside the App's window. The panel reacts during
    // this call, closing for good and reporting one hide. Putting the button back later also
    // returns it to the page, which deletes it at the end of the Scene.
    scene.owner->setParent(nullptr);
    EXPECT_FALSE(scene.popover.isShowing());
    EXPECT_TRUE(scene.popover.isClosed());
    EXPECT_EQ(scene.hidden, 1);
    EXPECT_TRUE(scene.popover.provider().isClosed());
    // Back in the window, the panel stays closed: its users make a new one.
    scene.owner->setParent(scene.page);
    EXPECT_EQ(vesk::testing::outcome([&] { scene.popover.show(); }), "StateError: Popover is closed");
    // Unlike show, hide is accepted on a closed panel and stays silent.
    scene.popover.hide();
    EXPECT_EQ(scene.hidden, 1);
}

TEST(Popover, RefusesToShowOutsideAWindowAndAfterClose) {
    QWidget detached;
    // Building a panel on an owner outside a window is allowed; the window is first required by
    // show.
    Popover popover(&detached, new QLabel("x"));
    EXPECT_EQ(vesk::testing::outcome([&] { popover.show(); }), "StateError: Popover requires a window");
    EXPECT_FALSE(popover.isShowing());
    popover.close();
    popover.close();
    EXPECT_EQ(vesk::testing::outcome([&] { popover.show(); }), "StateError: Popover is closed");
    // A null owner, by contrast, is refused as early as the constructor.
    EXPECT_EQ(vesk::testing::outcome([&] { Popover(nullptr, new QLabel("y")); }), "MissingValueError");
}

TEST(Popover, ShowsAtOnceWithMotionOff) {
    Scene scene;
    // The last argument turns motion off. It has to be applied before show, which decides there
    // whether to animate.
    KitEnvironment::apply(scene.owner, "Sans", 13, false);
    scene.popover.show();
    NodeExtension& extension = NodeExtension::of(scene.popover.provider());
    EXPECT_EQ(extension.opacity().get(), 1.0);
    EXPECT_EQ(extension.translateY().get(), 0.0);
    // The clock was never started, so the end values were set directly and not reached by a very
    // short animation.
    EXPECT_FALSE(scene.clock.isStarted());
}

TEST(Popover, ClosesOwnedContentAndHandsBackExternalContent) {
    for (const ContentOwnership ownership : {ContentOwnership::OWNED, ContentOwnership::EXTERNAL}) {
        SCOPED_TRACE(std::string(name(ownership)));
        testing::CloseLog log;
        QWidget owner;
        // Writes its name to the log when closed. The log is declared first, so it outlives the
        // widget's owner and the panel.
        auto* content = new testing::ClosingWidget(nullptr, log, "content");
        {
            Popover popover(&owner, content, ownership);
            popover.close();
        }
        // Checked after both close and the destructor have run, so owned content must be closed
        // exactly once between them.
        EXPECT_EQ(log, ownership == ContentOwnership::OWNED ? testing::CloseLog{"content"} : testing::CloseLog{});
        if (ownership == ContentOwnership::EXTERNAL) {
            // External content comes back without a parent, so neither the panel nor the owner
            // will delete it, and the test has to.
            EXPECT_EQ(content->parent(), nullptr);
            delete content;
        }
    }
}

// A pop-up Qt places itself keeps its place; the shadow follows it around,
// dark next to its lower edge, all but clear at the margin's edge, and
// never over the pop-up itself.
TEST(PopupShadow, LiesUnderAQtPopupAsItShowsMovesAndHides) {
    QWidget owner;
    auto* menu = new QMenu(&owner);
    menu->addAction(QStringLiteral("Copy"));
    PopupShadow& shadow = PopupShadow::under(*menu, POPUP_RADIUS);
    // A second call for the same pop-up returns the existing shadow, even with another radius,
    // instead of stacking a new one.
    EXPECT_EQ(&PopupShadow::under(*menu, 0), &shadow);
    EXPECT_EQ(PopupShadow::find(*menu), &shadow);
    EXPECT_FALSE(shadow.window().isVisible());

    menu->popup(QPoint(200, 150));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(200, 150));
    EXPECT_TRUE(shadow.window().isVisible());
    EXPECT_EQ(shadow.window().geometry(), menu->geometry().marginsAdded(Popover::SHADOW));
    // No events are processed before the check, so the shadow has to follow within the move call
    // itself.
    menu->move(240, 180);
    EXPECT_EQ(shadow.window().geometry(), menu->geometry().marginsAdded(Popover::SHADOW));

    const QImage picture = shadow.window().grab().toImage();
    // The picture starts at the shadow window's corner, so the menu's rectangle is shifted by the
    // left and top margins. QRect::bottom() is the last row inside, which makes bottom() + 2 the
    // second row below the menu.
    const QRect panel = QRect(QPoint(0, 0), menu->size()).translated(Popover::SHADOW.left(), Popover::SHADOW.top());
    EXPECT_GT(picture.pixelColor(panel.center().x(), panel.bottom() + 2).alpha(), 0);
    EXPECT_LT(picture.pixelColor(panel.center().x(), picture.height() - 1).alpha(), 8);
    EXPECT_LT(picture.pixelColor(0, panel.center().y()).alpha(), 8);
    // The window is only the margin: nothing of it lies over the pop-up.
    EXPECT_FALSE(shadow.window().mask().contains(panel.center()));
    EXPECT_TRUE(shadow.window().mask().contains(QPoint(panel.center().x(), panel.bottom() + 2)));

    menu->hide();
    EXPECT_FALSE(shadow.window().isVisible());
    delete menu;
    // The owner never had a shadow, and looking one up does not create it.
    EXPECT_EQ(PopupShadow::find(owner), nullptr);
}

TEST(Popover, TheFloatingPanelsRefuseOtherThreads) {
    Scene scene;
    Drawer drawer(scene.owner, new QLabel("Drawer"), Side::LEFT);
    const std::vector<std::function<void()>> operations{
        [&] { scene.popover.show(); }, [&] { scene.popover.hide(); }, [&] { scene.popover.close(); },
        [&] { drawer.show(); },        [&] { drawer.hide(); },        [&] { drawer.close(); },
    };
    for (const auto& operation : operations) {
        std::string outcome;
        // The failure is turned into text inside the worker, because an exception leaving a
        // thread's function ends the process. Joining before the comparison makes the text ready
        // to read.
        std::thread worker([&] { outcome = vesk::testing::outcome(operation); });
        worker.join();
        EXPECT_EQ(outcome, "StateError: JavaFX application thread required");
    }
    // The refused calls changed nothing. Hide was refused although no panel was showing, so the
    // thread check comes before that one.
    EXPECT_FALSE(scene.popover.isShowing());
    EXPECT_FALSE(scene.popover.isClosed());
    drawer.close();
}

}  // namespace
}  // namespace vesk::ui::component
