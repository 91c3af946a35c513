/*
 * Checks the navigation controls together with the adapter that fills them from plain lists of
 * titles, pages and sections. Lists go in through the adapter, which reconciles them with what a
 * control already holds, so that kept widgets stay the same objects and dropped ones come back
 * without a parent. Selection goes both ways through an index link: an update writes the wanted
 * index, and a change made in the control, or an index it had to clamp, is reported to the
 * callback. Small helpers and fixtures render a control as text, so a table of cases can compare
 * whole rows at once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/navigation_layout_adapter.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

using testing::outcome;

// What the pager shows: "2 / 5 <>" with "<" and ">" for the enabled buttons.
std::string shown(const Pagination& pager) {
    // A disabled button is drawn as "-" in its own place, so "1 / 3 ->" means no way back and a
    // way forward.
    return pager.label().text().toStdString() + " " + (pager.previousButton().isEnabled() ? "<" : "-") +
           (pager.nextButton().isEnabled() ? ">" : "-");
}

TEST(Pagination, ShowsThePageAndEnablesTheButtonsWithinThePageCount) {
    struct Case {
        int total;
        int pageSize;
        int page;
        std::string shows;
        int pageCount;
    };
    // The page count rounds up and is at least 1: 25 items by 10 give 3 pages, 30 by 10 also give
    // 3, and 0 items give 1. A page outside that range is clamped, so 0 and -4 become 1 and 99
    // becomes 3. The INT_MAX rows guard the rounding: adding pageSize - 1 to the total in int
    // would overflow for INT_MAX by 2, whose right answer is 1073741824.
    const Case cases[] = {
        {0, 10, 1, "1 / 1 --", 1},
        {25, 10, 1, "1 / 3 ->", 3},
        {25, 10, 2, "2 / 3 <>", 3},
        {25, 10, 3, "3 / 3 <-", 3},
        {25, 10, 0, "1 / 3 ->", 3},
        {25, 10, -4, "1 / 3 ->", 3},
        {25, 10, 99, "3 / 3 <-", 3},
        {30, 10, 4, "3 / 3 <-", 3},
        {INT_MAX, 1, INT_MAX, "2147483647 / 2147483647 <-", INT_MAX},
        {INT_MAX, 2, INT_MAX, "1073741824 / 1073741824 <-", 1073741824},
        {INT_MAX, INT_MAX, 2, "1 / 1 --", 1},
        {INT_MAX - 1, INT_MAX, 1, "1 / 1 --", 1},
    };
    for (const Case& testCase : cases) {
        Pagination pager(testCase.total, testCase.pageSize);
        pager.setCurrentPage(testCase.page);
        EXPECT_EQ(shown(pager), testCase.shows) << testCase.total << "/" << testCase.pageSize << " @" << testCase.page;
        EXPECT_EQ(pager.getPageCount(), testCase.pageCount);
    }
}

TEST(Pagination, TheButtonsStepThroughThePagesAndShrinkingMovesToTheLastPage) {
    Pagination pager(25, 10);
    EXPECT_TRUE(NodeExtension::of(pager).styleClass().contains("vesk-pagination"));
    pager.nextButton().click();
    pager.nextButton().click();
    EXPECT_EQ(shown(pager), "3 / 3 <-");
    // On the last page a further step is ignored, not an error and not a wrap to page 1.
    pager.next();
    EXPECT_EQ(pager.getCurrentPage(), 3);
    // Five items fit on one page, so page 3 no longer exists and the pager moves to page 1.
    pager.setTotalItems(5);
    EXPECT_EQ(shown(pager), "1 / 1 --");
    // Growing does not bring the old page back: the pager stays on 1, now of 4, and stepping back
    // from there changes nothing.
    pager.setTotalItems(40);
    pager.previous();
    EXPECT_EQ(shown(pager), "1 / 4 ->");
}

TEST(Pagination, RefusesABadPageSizeOrTotalAndKeepsWhatItShows) {
    Pagination pager(25, 10);
    pager.setCurrentPage(2);
    EXPECT_EQ(outcome([&] { pager.setPageSize(0); }), "ArgumentError: Page size must be positive");
    EXPECT_EQ(outcome([&] { pager.setTotalItems(-1); }), "ArgumentError: Total cannot be negative");
    // A refused value is not stored, and the page and buttons still follow from 25 items by 10.
    EXPECT_EQ(pager.getPageSize(), 10);
    EXPECT_EQ(pager.getTotalItems(), 25);
    EXPECT_EQ(shown(pager), "2 / 3 <>");
    // The constructor applies the same checks as the setters.
    EXPECT_EQ(outcome([] { Pagination(5, 0); }), "ArgumentError: Page size must be positive");
    EXPECT_EQ(outcome([] { Pagination(-1, 5); }), "ArgumentError: Total cannot be negative");
}

// The step row as texts: "1. A current", "→", ...
std::vector<std::string> childrenOf(const Steps& steps) {
    std::vector<std::string> texts;
    for (QLabel* label : steps.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        std::string text = label->text().toStdString();
        for (const char* state : {"complete", "current", "waiting"}) {
            // The state is read from the style class, not from the text. A label with two states
            // would show both and fail the comparison; an arrow has none and stays bare.
            if (NodeExtension::of(*label).styleClass().contains(std::string("vesk-step-") + state)) {
                text += std::string(" ") + state;
            }
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(Steps, ShowsEachStepAgainstTheCurrentOne) {
    struct Case {
        std::vector<QString> titles;
        int current;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {{}, 0, {}},
        {{"A", "B"}, 0, {"1. A current", "→", "2. B waiting"}},
        {{"Account", "Profile", "Done"},
         1,
         {"1. Account complete", "→", "2. Profile current", "→", "3. Done waiting"}},
        {{"A", "B", "C"}, 2, {"1. A complete", "→", "2. B complete", "→", "3. C current"}},
    };
    for (const Case& testCase : cases) {
        Steps steps(testCase.titles);
        // With no titles even step 0 is refused, so the empty case relies on the initial value 0.
        if (!testCase.titles.empty()) {
            steps.setCurrentStep(testCase.current);
        }
        EXPECT_EQ(childrenOf(steps), testCase.children);
        EXPECT_EQ(steps.getCurrentStep(), testCase.current);
    }
}

TEST(Steps, ShrinkingMovesTheCurrentStepAndEmptyingLeavesZero) {
    Steps steps({"A", "B", "C"});
    steps.setCurrentStep(2);
    // The current step was 2 of 0 to 2. One title leaves 0 as the highest index, so the step moves
    // there.
    NavigationLayoutAdapter::steps(steps, {"Only"});
    EXPECT_EQ(steps.getCurrentStep(), 0);
    EXPECT_EQ(childrenOf(steps), (std::vector<std::string>{"1. Only current"}));
    NavigationLayoutAdapter::steps(steps, {});
    EXPECT_EQ(steps.getCurrentStep(), 0);
    EXPECT_TRUE(childrenOf(steps).empty());
    // The two setters differ on an empty row: setCurrentStepValue accepts 0, the value an empty
    // row reports, while setCurrentStep wants a step that exists.
    EXPECT_EQ(outcome([&] { steps.setCurrentStepValue(0); }), "ok");
    EXPECT_EQ(outcome([&] { steps.setCurrentStepValue(1); }), "IndexError: Index out of range: 1");
    EXPECT_EQ(outcome([&] { steps.setCurrentStep(0); }), "IndexError: Index out of range: 0");
}

TEST(Steps, RefusesAStepOutsideItsTitlesAndWritingTheSameStepRebuildsNothing) {
    Steps steps({"A", "B"});
    steps.setCurrentStep(1);
    EXPECT_EQ(outcome([&] { steps.setCurrentStep(-1); }), "IndexError: Index out of range: -1");
    EXPECT_EQ(outcome([&] { steps.setCurrentStep(2); }), "IndexError: Index out of range: 2");
    EXPECT_EQ(steps.getCurrentStep(), 1);
    // The first label serves as a witness: if the same widget is still there after the second
    // write, the row was not rebuilt.
    const QLabel* first = steps.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    steps.setCurrentStep(1);
    EXPECT_EQ(steps.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly), first);
}

// A fixture of pages whose tabs carry a mark of their own in the tab bar, so
// a tab that follows its page can be told from a new one.
struct TabsFixture {
    Tabs tabs;
    // The tabs own a page while it is listed; the others belong to the fixture.
    std::vector<QWidget*> pages;

    explicit TabsFixture(int count) {
        for (int i = 0; i < count; ++i) {
            pages.push_back(new QWidget);
            pages.back()->setObjectName(QString("page%1").arg(i));
        }
    }
    // Runs before the members are destroyed, so the pages still exist and their parents can be
    // asked. A page with a parent is left to that parent, since deleting it here as well would be
    // a second owner at work.
    ~TabsFixture() {
        for (QWidget* page : pages) {
            if (page->parent() == nullptr) {
                delete page;
            }
        }
    }
    // Marks every tab with its page's name.
    void mark() {
        for (int i = 0; i < tabs.count(); ++i) {
            // The mark sits on the tab and not on the page, so removing a tab and adding a new one
            // for the same page would lose it.
            tabs.tabBar()->setTabData(i, tabs.widget(i)->objectName());
        }
    }
    // "title:page:mark" per tab.
    [[nodiscard]] std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (int i = 0; i < tabs.count(); ++i) {
            texts.push_back((tabs.tabText(i) + ":" + tabs.widget(i)->objectName() + ":" +
                             tabs.tabBar()->tabData(i).toString())
                                .toStdString());
        }
        return texts;
    }
};

TEST(Tabs, ReconcilesTheTabsByPage) {
    struct Case {
        const char* name;
        std::vector<QString> titles;
        std::vector<int> pages;
        std::string outcome;
        std::vector<std::string> shown;
    };
    // The starting point is a, b, c on pages 0 to 2, each tab marked. A kept page brings its mark
    // along even when it moves or gets a new title, while page 3 is new and ends in an empty mark.
    // The two refused lists leave the three tabs as they were, so the lists must be checked before
    // the first tab is touched.
    const Case cases[] = {
        {"kept in place, retitled",
         {"x", "y", "z"},
         {0, 1, 2},
         "ok",
         {"x:page0:page0", "y:page1:page1", "z:page2:page2"}},
        {"moved and one gone", {"c", "a"}, {2, 0}, "ok", {"c:page2:page2", "a:page0:page0"}},
        {"a new page", {"a", "d", "b"}, {0, 3, 1}, "ok", {"a:page0:page0", "d:page3:", "b:page1:page1"}},
        {"none", {}, {}, "ok", {}},
        {"unpaired", {"a", "b"}, {0, 1, 2}, "ArgumentError: Tab titles and pages must be paired",
         {"a:page0:page0", "b:page1:page1", "c:page2:page2"}},
        {"a page twice", {"a", "b"}, {1, 1}, "ArgumentError: duplicate tab page",
         {"a:page0:page0", "b:page1:page1", "c:page2:page2"}},
    };
    for (const Case& testCase : cases) {
        // The fourth page starts outside the tabs, so that one case can bring in a page not seen
        // before.
        TabsFixture fixture(4);
        NavigationLayoutAdapter::tabs(fixture.tabs, {"a", "b", "c"},
                                      {fixture.pages[0], fixture.pages[1], fixture.pages[2]});
        fixture.mark();
        std::vector<QWidget*> pages;
        for (const int page : testCase.pages) {
            pages.push_back(fixture.pages[static_cast<std::size_t>(page)]);
        }
        EXPECT_EQ(outcome([&] { NavigationLayoutAdapter::tabs(fixture.tabs, testCase.titles, pages); }),
                  testCase.outcome)
            << testCase.name;
        EXPECT_EQ(fixture.shown(), testCase.shown) << testCase.name;
        for (QWidget* page : fixture.pages) {
            // A page that is not listed must have no parent, which also tells the fixture that it
            // has to delete it.
            const bool listed = fixture.tabs.indexOf(page) >= 0;
            EXPECT_EQ(page->parent() != nullptr, listed) << testCase.name << " " << page->objectName().toStdString();
        }
    }
}

TEST(Tabs, AReconciliationChangesTheSelectedIndexAtMostOnce) {
    TabsFixture fixture(4);
    NavigationLayoutAdapter::tabs(fixture.tabs, {"a", "b", "c"}, {fixture.pages[0], fixture.pages[1], fixture.pages[2]});
    fixture.tabs.select(2);
    std::vector<int> seen;
    // Subscribed after the first selection, so the 2 is not recorded. The subscription is declared
    // after the vector it writes to and therefore ends before it.
    const ScopedSubscription watch(
        fixture.tabs.selectedIndexProperty().addListener([&](int, int index) { seen.push_back(index); }));
    // The selected page moves to the front while others go and come.
    NavigationLayoutAdapter::tabs(fixture.tabs, {"c", "d"}, {fixture.pages[2], fixture.pages[3]});
    EXPECT_EQ(fixture.tabs.currentWidget(), fixture.pages[2]);
    // Removing two tabs in front of the selected one could move the index from 2 to 1 to 0.
    // Listeners must see the result alone, not the steps between.
    EXPECT_EQ(seen, (std::vector<int>{0}));
    NavigationLayoutAdapter::tabs(fixture.tabs, {}, {});
    // With no tab left the index is -1, again reported once.
    EXPECT_EQ(seen, (std::vector<int>{0, -1}));
}

TEST(Tabs, TheUserCannotCloseATab) {
    TabsFixture fixture(2);
    NavigationLayoutAdapter::tabs(fixture.tabs, {"a", "b"}, fixture.pages);
    EXPECT_TRUE(NodeExtension::of(fixture.tabs).styleClass().contains("vesk-tabs"));
    EXPECT_FALSE(fixture.tabs.tabsClosable());
    for (int i = 0; i < fixture.tabs.count(); ++i) {
        // A button can be put on a tab without the closable setting, so the tabs are checked one
        // by one as well.
        EXPECT_EQ(fixture.tabs.tabBar()->tabButton(i, QTabBar::RightSide), nullptr);
    }
}

// A callback that records what the link reports.
struct Reports {
    std::vector<int> values;
    [[nodiscard]] IndexLink::OnChange callback() {
        // The callback writes into this object, which must therefore stay in place for as long as
        // a link may call it.
        return [this](int value) { values.push_back(value); };
    }
};

TEST(IndexLink, WritesOnlyWhatTheControlDoesNotShowAndReportsTheUsersChanges) {
    TabsFixture fixture(3);
    NavigationLayoutAdapter::tabs(fixture.tabs, {"a", "b", "c"}, fixture.pages);
    const auto link = NavigationLayoutAdapter::tabsSelection(fixture.tabs);
    Reports reports;
    // The first tab is already shown, so this writes nothing. The next call does move the
    // selection, but as a request from the program it is not reported back.
    link->update(0, reports.callback());
    link->update(2, reports.callback());
    EXPECT_EQ(fixture.tabs.currentIndex(), 2);
    EXPECT_TRUE(reports.values.empty());
    // Moving the tab bar directly stands for a click of the user, and that is reported.
    fixture.tabs.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(reports.values, (std::vector<int>{1}));
    // The tabs widget unbinds around a rebuild, so what the rebuild moves is not reported.
    link->unbind();
    NavigationLayoutAdapter::tabs(fixture.tabs, {"c", "b"}, {fixture.pages[2], fixture.pages[1]});
    // The update binds the callback again. Page 1 sits at index 1 of the new order, and showing it
    // adds no report.
    link->update(1, reports.callback());
    EXPECT_EQ(fixture.tabs.currentWidget(), fixture.pages[1]);
    EXPECT_EQ(reports.values, (std::vector<int>{1}));
    // Closing twice is allowed. After it the link neither reports changes nor accepts calls.
    link->close();
    link->close();
    fixture.tabs.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(reports.values, (std::vector<int>{1}));
    EXPECT_EQ(outcome([&] { link->update(0, reports.callback()); }), "StateError: Selection link is closed");
    EXPECT_EQ(outcome([&] { link->unbind(); }), "StateError: Selection link is closed");
}

TEST(IndexLink, APageOrStepTheControlCannotShowIsClampedAndReported) {
    Pagination pager(25, 10);
    const auto pages = NavigationLayoutAdapter::paginationSelection(pager);
    Reports pageReports;
    // There are 3 pages, so 99 becomes 3. The caller has to hear of it, or it would go on
    // believing in page 99.
    pages->update(99, pageReports.callback());
    EXPECT_EQ(pager.getCurrentPage(), 3);
    pages->update(2, pageReports.callback());
    // Shrinking to one page moves the pager from 2 to 1 without any request, which the link
    // reports too. The request for page 2 before it was met and left no report.
    pager.setTotalItems(5);
    EXPECT_EQ(pageReports.values, (std::vector<int>{3, 1}));

    Steps steps({"A", "B", "C"});
    const auto current = NavigationLayoutAdapter::stepsSelection(steps);
    Reports stepReports;
    current->update(2, stepReports.callback());
    NavigationLayoutAdapter::steps(steps, {"A"});
    current->update(2, stepReports.callback());
    NavigationLayoutAdapter::steps(steps, {});
    // An empty row still has the current step 0, so -1 is clamped up to 0. The request differs
    // from the result, which makes the third report.
    current->update(-1, stepReports.callback());
    EXPECT_EQ(steps.getCurrentStep(), 0);
    // The shrink itself, then the stale request of the render after it.
    EXPECT_EQ(stepReports.values, (std::vector<int>{0, 0, 0}));
    // With titles there again, step 1 can be shown as asked and needs no correction.
    steps.getSteps().setAll({"A", "B"});
    current->update(1, stepReports.callback());
    EXPECT_EQ(childrenOf(steps), (std::vector<std::string>{"1. A complete", "→", "2. B current"}));
}

TEST(IndexLink, OperationsOffTheUiThreadFail) {
    Tabs tabs;
    std::string tabsOutcome;
    std::string linkOutcome;
    const auto link = NavigationLayoutAdapter::tabsSelection(tabs);
    // The outcome is caught inside the thread, because an exception that leaves a thread function
    // ends the program. The strings are read after the join, when the other thread can no longer
    // write to them.
    std::thread other([&] {
        tabsOutcome = outcome([&] { NavigationLayoutAdapter::tabs(tabs, {}, {}); });
        linkOutcome = outcome([&] { link->update(0, [](int) {}); });
    });
    other.join();
    EXPECT_EQ(tabsOutcome, "StateError: JavaFX application thread required");
    EXPECT_EQ(linkOutcome, "StateError: JavaFX application thread required");
}

// An anchor host over named sections.
struct AnchorFixture {
    AnchorHost host;
    std::vector<QWidget*> sections;

    explicit AnchorFixture(int count) {
        for (int i = 0; i < count; ++i) {
            sections.push_back(new QLabel(QString("Section %1").arg(i)));
        }
    }
    ~AnchorFixture() {
        // The host is closed first, so the loop sees which sections still have a parent afterwards
        // and deletes the rest.
        host.close();
        for (QWidget* section : sections) {
            if (section->parent() == nullptr) {
                delete section;
            }
        }
    }
    void show(const std::vector<int>& shown) {
        std::vector<QString> titles;
        std::vector<QWidget*> chosen;
        for (const int section : shown) {
            // The title carries the section's own number and not its place in the list, so it
            // stays the same when the section moves.
            titles.push_back(QString("S%1").arg(section));
            chosen.push_back(sections[static_cast<std::size_t>(section)]);
        }
        NavigationLayoutAdapter::anchor(host, titles, chosen);
    }
};

TEST(AnchorHost, KeepsTheActiveSectionWhereItMovedElseClampsTheIndex) {
    struct Case {
        const char* name;
        int active;
        std::vector<int> next;
        int activeIndex;
    };
    // While the active section is still listed, the index follows it: section 1 in {4, 3, 1} is at
    // 2. Once it is gone the old index stays if it fits, so 1 in {0, 2, 3} now means section 2,
    // and otherwise drops to the last one, 5 to 2 in {0, 1, 2}. An empty list gives -1.
    const Case cases[] = {
        {"kept, moved", 1, {4, 3, 1}, 2},
        {"kept in place", 0, {0, 2}, 0},
        {"gone, index kept", 1, {0, 2, 3}, 1},
        {"gone past the end", 5, {0, 1, 2}, 2},
        {"none left", 2, {}, -1},
        {"none active", -1, {0, 1}, -1},
    };
    for (const Case& testCase : cases) {
        AnchorFixture fixture(6);
        fixture.show({0, 1, 2, 3, 4, 5});
        // For -1 this call changes nothing, so that case depends on a filled host starting without
        // an active section.
        fixture.host.select(testCase.active);
        fixture.show(testCase.next);
        EXPECT_EQ(fixture.host.getActiveIndex(), testCase.activeIndex) << testCase.name;
        // The index and the active item are kept separately visible, so both must name the same
        // section.
        const auto& active = fixture.host.anchor().getActiveItem();
        if (testCase.activeIndex < 0) {
            EXPECT_EQ(active, nullptr) << testCase.name;
        } else {
            EXPECT_EQ(active, fixture.host.anchor().getItems().at(static_cast<std::size_t>(testCase.activeIndex)))
                << testCase.name;
        }
    }
    AnchorFixture fixture(2);
    // One title against two sections is refused before any item is made.
    EXPECT_EQ(outcome([&] { NavigationLayoutAdapter::anchor(fixture.host, {"a"}, fixture.sections); }),
              "ArgumentError: Anchor titles and sections must be paired");
    EXPECT_TRUE(fixture.host.anchor().getItems().empty());
}

TEST(AnchorHost, SelectIgnoresAPositionWithoutASectionAndTheLinkReportsTheActiveIndex) {
    AnchorFixture fixture(3);
    fixture.show({0, 1, 2});
    const auto link = NavigationLayoutAdapter::anchorSelection(fixture.host);
    Reports reports;
    link->update(1, reports.callback());
    EXPECT_EQ(fixture.host.getActiveIndex(), 1);
    fixture.host.select(-1);
    fixture.host.select(3);
    EXPECT_EQ(fixture.host.getActiveIndex(), 1);
    // The change is made on the anchor itself, past the link, so it counts as one from the control
    // and reports 2.
    fixture.host.anchor().setActiveItem(fixture.host.anchor().getItems().at(2));
    // Index 7 is clamped to 2, which is already active. The control does not change, yet the
    // report is still made, since the caller asked for something else.
    link->update(7, reports.callback());
    EXPECT_EQ(reports.values, (std::vector<int>{2, 2}));
    link->close();
}

TEST(Splitter, SetsTheFirstDividerOnlyWithTwoOrMorePanes) {
    const auto splitter = NavigationLayoutAdapter::splitter();
    EXPECT_TRUE(NodeExtension::of(*splitter).styleClass().contains("vesk-splitter"));
    EXPECT_EQ(splitter->count(), 0);
    EXPECT_TRUE(splitter->getDividerPositions().empty());
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QWidget;
    // A single pane has no divider, so the 0.3 is dropped.
    NavigationLayoutAdapter::splitter(*splitter, {a}, 0.3);
    EXPECT_EQ(splitter->panes(), (std::vector<QWidget*>{a}));
    EXPECT_TRUE(splitter->getDividerPositions().empty());
    NavigationLayoutAdapter::splitter(*splitter, {a, b, c}, 0.25);
    EXPECT_EQ(splitter->panes(), (std::vector<QWidget*>{a, b, c}));
    // The given position goes to the first divider. The second keeps its even share, 2 of 3 panes.
    EXPECT_EQ(splitter->getDividerPositions(), (std::vector<double>{0.25, 2.0 / 3.0}));
    NavigationLayoutAdapter::splitter(*splitter, {c, a}, 1.5);
    EXPECT_EQ(splitter->panes(), (std::vector<QWidget*>{c, a}));
    // Positions are limited to the range up to 1.0, so 1.5 ends at the far edge.
    EXPECT_EQ(splitter->getDividerPositions(), (std::vector<double>{1.0}));
    // A pane that is dropped comes back without a parent, and the caller has to delete it.
    EXPECT_EQ(b->parent(), nullptr);
    delete b;
    EXPECT_EQ(outcome([&] { splitter->setPanes({a, a}); }), "ArgumentError: duplicate splitter pane");
    EXPECT_EQ(splitter->panes(), (std::vector<QWidget*>{c, a}));
}

TEST(Splitter, SizesThePanesAfterTheDividerPosition) {
    Splitter splitter;
    auto* left = new QWidget;
    auto* right = new QWidget;
    NavigationLayoutAdapter::splitter(splitter, {left, right}, 0.25);
    splitter.resize(405, 100);
    splitter.show();
    // Lets the pending show and layout events run, so the sizes are those of the shown widget.
    QApplication::processEvents();
    const QList<int> sizes = splitter.sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The handle takes some of the 405 pixels and is not part of sizes(), so the share is taken
    // from the sum of the panes. The tolerance covers rounding to whole pixels.
    EXPECT_NEAR(static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]), 0.25, 0.01);
}

TEST(Menu, RebuildsGroupByGroupAndItemsReportTheirPosition) {
    Menu menu;
    EXPECT_TRUE(NodeExtension::of(menu).styleClass().contains("vesk-menu"));
    std::vector<int> chosen;
    const auto record = [&](int index) { chosen.push_back(index); };
    NavigationLayoutAdapter::menuGroup(menu, "File", {"Open", "Save"}, record);
    NavigationLayoutAdapter::menuGroup(menu, "Edit", {"Undo"}, record);
    EXPECT_EQ(menu.actions().size(), 2);
    // Groups are appended, so without this the third one would join the first two instead of
    // replacing them.
    NavigationLayoutAdapter::clearMenu(menu);
    NavigationLayoutAdapter::menuGroup(menu, "View", {"Zoom in", "Zoom out", "Reset"}, record);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "View");
    // An item reports its position within its group: "Reset" is the third of three and gives 2.
    menu.groups()[0]->actions()[2]->trigger();
    menu.groups()[0]->actions()[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<int>{2, 0}));
}

TEST(NavigationHosts, TheirContentReplacesTheLastContent) {
    const auto floating = NavigationLayoutAdapter::floatButton("Add");
    auto* first = new QWidget;
    auto* second = new QWidget;
    NavigationLayoutAdapter::floatButtonContent(*floating, first);
    NavigationLayoutAdapter::floatButtonContent(*floating, second);
    const auto children = floating->node().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The new content goes below the button in the child order, so the button stays on top and can
    // still be pressed.
    EXPECT_EQ(children, (QList<QWidget*>{second, &floating->button()}));
    // Replaced content is released and not deleted, which leaves it to the caller; the dropdown
    // below behaves alike.
    EXPECT_EQ(first->parent(), nullptr);
    delete first;
    bool pressed = false;
    floating->action([&] { pressed = true; });
    floating->button().click();
    EXPECT_TRUE(pressed);
    floating->close();

    const auto dropdown = NavigationLayoutAdapter::dropdown("More");
    auto* one = new QWidget;
    auto* other = new QWidget;
    NavigationLayoutAdapter::dropdownContent(*dropdown, one);
    NavigationLayoutAdapter::dropdownContent(*dropdown, other);
    EXPECT_EQ(dropdown->contentPane().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly),
              (QList<QWidget*>{other}));
    EXPECT_EQ(one->parent(), nullptr);
    delete one;
    dropdown->title("Less");
    EXPECT_EQ(dropdown->node().text(), "Less");
    dropdown->close();
}

TEST(NavigationHosts, AHostWhoseNodeEndedWithItsParentClosesQuietly) {
    const auto floating = NavigationLayoutAdapter::floatButton("Add");
    const auto dropdown = NavigationLayoutAdapter::dropdown("More");
    {
        // The hosts live outside this block and their nodes inside it: the parent deletes both
        // nodes, and closing must then cope with a node that is gone.
        QWidget parent;
        floating->node().setParent(&parent);
        dropdown->node().setParent(&parent);
    }
    EXPECT_EQ(outcome([&] { floating->close(); }), "ok");
    EXPECT_EQ(outcome([&] { dropdown->close(); }), "ok");
}

TEST(NavigationLayoutAdapter, BreadcrumbLinksAndButtonsCallBack) {
    QWidget window;
    auto* breadcrumb = new Breadcrumb;
    breadcrumb->setParent(&window);
    std::vector<int> chosen;
    NavigationLayoutAdapter::breadcrumb(*breadcrumb, {"Home", "Docs"}, [&](int index) { chosen.push_back(index); });
    auto* button = new Button("Go");
    button->setParent(&window);
    NavigationLayoutAdapter::buttonAction(*button, [&] { chosen.push_back(10); });
    // A new action replaces the old one. Were they added up, the click below would record 10 as
    // well as 20.
    NavigationLayoutAdapter::buttonAction(*button, [&] { chosen.push_back(20); });
    window.show();
    const auto links = breadcrumb->findChildren<QPushButton*>();
    ASSERT_EQ(links.size(), 2);
    // The callback receives the position of the link, 1 for "Docs".
    QTest::mouseClick(links[1], Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector<int>{1, 20}));
}

}  // namespace
}  // namespace vesk::ui::component
