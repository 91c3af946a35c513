/*
 * Checks the breadcrumb, the dropdown and the float button through simulated clicks, direct calls
 * and the widget tree they leave behind. The breadcrumb turns its item list into a row of links
 * and slashes, and a link runs the action of its item. The dropdown carries its content into a
 * pop-up that opens and closes with the button, survives a change of window and ends with the
 * dropdown. The float button attaches itself to a host pane and stays with that host until it is
 * removed. Refused calls are compared as text made of the error's type and message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/breadcrumb.hpp"
#include "ui/component/closing_probe.hpp"
#include "ui/component/dropdown.hpp"
#include "ui/component/float_button.hpp"
#include "ui/component/hyperlink.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {
namespace {

// The breadcrumb's children as texts: "link A", "/", ...
std::vector<std::string> childrenOf(const Breadcrumb& breadcrumb) {
    std::vector<std::string> texts;
    // Direct children come back in child order, which is the order of the row. A widget that is
    // neither link nor label is left out of the result.
    for (const QWidget* child : breadcrumb.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (const auto* link = dynamic_cast<const Hyperlink*>(child)) {
            texts.push_back("link " + link->text().toStdString());
        } else if (const auto* label = qobject_cast<const QLabel*>(child)) {
            texts.push_back(label->text().toStdString());
        }
    }
    return texts;
}

TEST(Breadcrumb, ShowsEachItemAsALinkBetweenSlashes) {
    struct Case {
        std::vector<QString> titles;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {{}, {}},
        {{"Home"}, {"link Home"}},
        {{"A", "B", "C"}, {"link A", "/", "link B", "/", "link C"}},
    };
    // One breadcrumb serves the cases in turn, so setting the items must also remove the row of
    // the case before. Three titles give five children, since a slash stands between links but not
    // at either end.
    Breadcrumb breadcrumb;
    EXPECT_TRUE(NodeExtension::of(breadcrumb).styleClass().contains("vesk-breadcrumb"));
    for (const Case& testCase : cases) {
        std::vector<Breadcrumb::Item> items;
        for (const QString& title : testCase.titles) {
            items.push_back({title, {}});
        }
        breadcrumb.getItems().setAll(items);
        EXPECT_EQ(childrenOf(breadcrumb), testCase.children);
    }
}

TEST(Breadcrumb, ALinkRunsItsItemsActionAndOneWithoutAnActionDoesNothing) {
    QWidget window;
    auto* breadcrumb = new Breadcrumb;
    breadcrumb->setParent(&window);
    std::vector<int> chosen;
    breadcrumb->getItems().setAll({{"Home", [&] { chosen.push_back(0); }},
                                   {"Docs", {}},
                                   // The last link rebuilds the row from its own click.
                                   {"Page", [&] {
                                        chosen.push_back(2);
                                        breadcrumb->getItems().setAll({{"Home", {}}});
                                    }}});
    window.show();
    // The links are collected before the first click. The last one has to be clicked last, because
    // its action replaces the row these pointers came from.
    const auto links = breadcrumb->findChildren<QPushButton*>();
    ASSERT_EQ(links.size(), 3);
    QTest::mouseClick(links[0], Qt::LeftButton);
    QTest::mouseClick(links[1], Qt::LeftButton);
    QTest::mouseClick(links[2], Qt::LeftButton);
    // The click on the middle link adds nothing, so 1 is missing.
    EXPECT_EQ(chosen, (std::vector<int>{0, 2}));
    EXPECT_EQ(childrenOf(*breadcrumb), (std::vector<std::string>{"link Home"}));
}

TEST(Dropdown, ClickingTogglesItsPopupBelowIt) {
    QWidget window;
    auto* content = new QLabel("Menu");
    auto* dropdown = new Dropdown("More", content);
    dropdown->setParent(&window);
    window.show();
    EXPECT_TRUE(NodeExtension::of(*dropdown).styleClass().contains("vesk-dropdown"));
    EXPECT_TRUE(NodeExtension::of(*dropdown).styleClass().contains("vesk-button"));
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isShowing());
    // The pop-up holds the very widget passed to the constructor, not a copy or a wrapper.
    EXPECT_EQ(dropdown->popover()->provider().getContent(), content);
    // The second click lands outside the pop-up: it closes it, and opens
    // nothing again.
    QTest::mouseClick(dropdown, Qt::LeftButton);
    EXPECT_FALSE(dropdown->isShowing());
    // From the keyboard the button's action hides it as well.
    dropdown->show();
    // Firing the button while the pop-up is open takes the closing half of the toggle.
    dropdown->fire();
    EXPECT_FALSE(dropdown->isShowing());
    dropdown->close();
}

TEST(Dropdown, OpensAgainAfterLeavingTheWindowWhileOpen) {
    QWidget window;
    QWidget other;
    auto* content = new QLabel("Menu");
    auto* dropdown = new Dropdown("More", content);
    dropdown->setParent(&window);
    window.show();
    other.show();
    dropdown->show();
    // Taking the button out of its window must close the pop-up, or it would stay open with no
    // window behind it.
    dropdown->setParent(nullptr);
    EXPECT_FALSE(dropdown->isShowing());
    dropdown->setParent(&other);
    QTest::mouseClick(dropdown, Qt::LeftButton);
    EXPECT_TRUE(dropdown->isShowing());
    // The content has to survive the move: it is neither lost nor replaced when the pop-up opens
    // in the second window.
    EXPECT_EQ(dropdown->popover()->provider().getContent(), content);
    dropdown->close();
}

TEST(Dropdown, CloseClosesTheContentAndRefusesToOpenAgain) {
    // Declared first so that it outlives the widget that receives it.
    testing::CloseLog log;
    QWidget window;
    auto* dropdown = new Dropdown("More", new testing::ClosingWidget(nullptr, log, "content"));
    dropdown->setParent(&window);
    window.show();
    dropdown->show();
    dropdown->close();
    dropdown->close();
    // Two calls to close leave one entry, so the content is closed a single time.
    EXPECT_EQ(log, testing::CloseLog{"content"});
    EXPECT_FALSE(dropdown->isShowing());
    EXPECT_EQ(vesk::testing::outcome([&] { dropdown->show(); }), "StateError: Popover is closed");
    EXPECT_EQ(vesk::testing::outcome([&] { Dropdown("x", nullptr); }), "MissingValueError");
}

TEST(Dropdown, EndsItsContentWithIt) {
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // after the block.
    QPointer<QWidget> shown = new QLabel("Shown");
    QPointer<QWidget> never = new QLabel("Never shown");
    {
        QWidget window;
        auto* dropdown = new Dropdown("More", shown);
        dropdown->setParent(&window);
        window.show();
        dropdown->show();
        // This dropdown has no parent and never opens, so its content never reaches a pop-up on
        // screen. Its destructor must still delete that content.
        const Dropdown unopened("Other", never);
    }
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(never, nullptr);
}

TEST(FloatButton, FloatsSixteenPixelsFromTheHostsBottomRightCorner) {
    StackPane host;
    host.insertChild(*new QLabel("Content"));
    host.resize(400, 300);
    auto* button = new FloatButton("+");
    EXPECT_EQ(&button->attachTo(&host), button);
    host.show();
    // Qt stacks later siblings above earlier ones, so being the last child keeps the button over
    // the content.
    EXPECT_EQ(host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).back(), button);
    // QRect::right() is the last pixel inside, hence the extra 1: in a host 400 wide the last
    // pixel is 399, and 16 less gives 383. The bottom is 299 - 16 = 283.
    EXPECT_EQ(button->geometry().right(), 400 - 1 - 16);
    EXPECT_EQ(button->geometry().bottom(), 300 - 1 - 16);
    EXPECT_TRUE(NodeExtension::of(*button).styleClass().contains("vesk-float-button"));

    StackPane other;
    // A refused attach must leave both hosts as they were: nothing is added to the second and the
    // button stays in the first.
    EXPECT_EQ(vesk::testing::outcome([&] { button->attachTo(&other); }),
              "StateError: Float button already has a parent");
    EXPECT_TRUE(other.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(button->parentWidget(), &host);
    // Removal clears the parent, and with that the button may be attached elsewhere.
    host.removeChild(*button);
    button->attachTo(&other);
    EXPECT_EQ(button->parentWidget(), &other);
    EXPECT_EQ(vesk::testing::outcome([&] { FloatButton().attachTo(nullptr); }), "MissingValueError");
}

}  // namespace
}  // namespace vesk::ui::component
