/*
 * Checks the toasts and cards that a NoticeHost shows in an App window, from opening to closing
 * and reporting. The host is a widget in the page, and update() gives it a text, a duration,
 * whether it is open, and a callback; the notice itself appears in the window's message or
 * notification column, which the tests inspect directly. A notice that ends by its time, its close
 * button or the closing of the window calls the callback once. Replacing it, hiding it through
 * update() or taking the host out of the page does not.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/button.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/message.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/notice_host.hpp"
#include "ui/component/notification.hpp"

namespace vesk::ui::component {
namespace {

using std::chrono::milliseconds;
using vesk::testing::outcome;

// A shown window root whose page holds notice hosts.
struct Window {
    // Must stay above `app`, whose initialiser uses it; members are initialised in the order they
    // are declared.
    QWidget* page = new QWidget;
    App app{page};

    Window() {
        // The layout installs itself on the page, where host() expects to find it.
        new QVBoxLayout(page);
        // Toasts at their place at once.
        KitEnvironment::apply(&app, "DejaVu Sans", 13, false);
        app.resize(600, 400);
        app.show();
        QApplication::processEvents();
    }
    ~Window() {
        // Lets posted work run while both page and app still exist. This body runs before app's
        // own destructor, and a deleted widget takes itself out of its parent, so the page is not
        // deleted twice.
        QApplication::processEvents();
        delete page;
    }

    // A host of the kind in the page, reporting into `reports`.
    std::unique_ptr<NoticeHost> host(bool notification) const {
        auto made = notification ? NoticeHost::notification() : NoticeHost::message();
        // The page becomes the host's Qt parent while the unique_ptr still owns it. A test must
        // therefore declare its hosts after the Window, so that they are gone before the page
        // deletes its children.
        page->layout()->addWidget(made.get());
        return made;
    }
};

// The texts of the labels of the toast column, top to bottom.
std::vector<QLabel*> toasts(const App& app) {
    std::vector<QLabel*> shown;
    for (QLabel* label : app.getMessages().findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->isVisible()) {
            shown.push_back(label);
        }
    }
    // findChildren() does not sort by position, so the labels are ordered by y, which is
    // meaningful only once the column has been laid out.
    std::ranges::sort(shown, {}, [](const QLabel* label) { return label->y(); });
    return shown;
}

TEST(NoticeHost, AToastClosesByItselfAndReportsOnce) {
    Window window;
    const auto host = window.host(false);
    int reports = 0;
    host->update(QString("Saved"), 60, true, [&] { ++reports; });
    ASSERT_EQ(window.app.getMessages().getVisibleCount(), 1);
    EXPECT_EQ(window.app.getMessages().parentWidget(), &window.app);
    EXPECT_TRUE(NodeExtension::of(*toasts(window.app).front()).styleClass().contains("vesk-message"));
    // Runs the event loop until the count is 0, for at most 2000 ms, so that the 60 ms toast can
    // run out.
    QTRY_COMPARE_WITH_TIMEOUT(window.app.getMessages().getVisibleCount(), 0, 2000);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(host->isOpen());
    // The empty column leaves the window root.
    EXPECT_EQ(window.app.getMessages().parentWidget(), nullptr);
    // Waits on after the closing, so that a second, late report would still be counted.
    QTest::qWait(100);
    EXPECT_EQ(reports, 1);
}

TEST(Message, StacksToastsEightPixelsApartTheNewestLowest) {
    Window window;
    int closed = 0;
    const auto first = window.app.getMessages().show("First", milliseconds(60'000), [&] { ++closed; });
    const auto second = window.app.getMessages().show("Second, a longer one", milliseconds(60'000), [&] { ++closed; });
    QApplication::processEvents();
    // Works out the column's layout now, as positions are read right after.
    window.app.getMessages().layout()->activate();
    const auto shown = toasts(window.app);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0]->text(), "First");
    // QRect::bottom() is the last row inside the label: with top 0 and height 20 it is 19, so
    // adding 1 gives the first free row, 20, and the spacing follows from there.
    EXPECT_EQ(shown[1]->y(), shown[0]->geometry().bottom() + 1 + Message::SPACING);
    EXPECT_EQ(window.app.getMessages().geometry().top(), 0);
    // Centres are whole pixels, so an even and an odd width can differ by one although both are
    // centred.
    EXPECT_NEAR(window.app.getMessages().geometry().center().x(), window.app.rect().center().x(), 1);
    first->close();
    // The handle outlives its notice, and closing it again must not call the callback a second
    // time.
    first->close();
    EXPECT_EQ(closed, 1);
    second->close();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(window.app.getMessages().parentWidget(), nullptr);
}

TEST(NoticeHost, ACardsCloseButtonReportsOnceAndHandsTheContentBack) {
    Window window;
    const auto host = window.host(true);
    int reports = 0;
    host->update(QString("Connected"), 3000, true, [&] { ++reports; });
    // A card needs content as well: with the text alone the host shows nothing yet.
    EXPECT_FALSE(host->isNoticeShown());
    // The QPointer turns null if the label is deleted, so the later check proves that the card did
    // not destroy content it was only lent.
    const QPointer<QLabel> content = new QLabel("The relay answers");
    host->content(content);
    ASSERT_TRUE(host->isNoticeShown());
    Notification& cards = window.app.getNotifications();
    EXPECT_EQ(cards.parentWidget(), &window.app);
    const auto buttons = cards.findChildren<Button*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), "×");
    buttons.front()->fire();
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(cards.getVisibleCount(), 0);
    QApplication::processEvents();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->parentWidget(), nullptr);
    host->close();
    EXPECT_EQ(reports, 1);
    // The content came back without a parent, so nobody else will delete it.
    delete content.data();
}

TEST(NoticeHost, ClosingTheAppReportsOncePerOpenHost) {
    Window window;
    const auto toast = window.host(false);
    const auto card = window.host(true);
    const auto shut = window.host(false);
    int toastReports = 0;
    int cardReports = 0;
    int shutReports = 0;
    toast->update(QString("Saved"), 60'000, true, [&] { ++toastReports; });
    card->update(QString("Connected"), 3000, true, [&] { ++cardReports; });
    auto* content = new QLabel("Details");
    card->content(content);
    // Passes false for open, so there is no notice to close and nothing to report.
    shut->update(QString("Hidden"), 3000, false, [&] { ++shutReports; });
    window.app.close();
    EXPECT_EQ(toastReports, 1);
    EXPECT_EQ(cardReports, 1);
    EXPECT_EQ(shutReports, 0);
    EXPECT_FALSE(toast->isOpen());
    EXPECT_FALSE(card->isOpen());
    delete content;
}

TEST(NoticeHost, RefusesABadDurationBeforeChangingAnything) {
    Window window;
    const auto host = window.host(false);
    int reports = 0;
    host->update(QString("Saved"), 60'000, true, [&] { ++reports; });
    const QLabel* shown = toasts(window.app).at(0);
    // NaN needs care, since a plain test for `<= 0` is false for it. The call also passes another
    // text and false for open, so a check made too late would show as a changed or missing toast.
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(outcome([&] { host->update(QString("Other"), bad, false, [] {}); }),
                  "ArgumentError: Duration must be positive");
        ASSERT_EQ(toasts(window.app).size(), 1U);
        // The same label object, not just the same text, shows that the toast was not even
        // rebuilt.
        EXPECT_EQ(toasts(window.app).front(), shown);
    }
    EXPECT_EQ(outcome([&] { host->update(std::nullopt, 10, false, [] {}); }), "MissingValueError");
    EXPECT_EQ(outcome([&] { host->update(QString("Other"), 10, false, {}); }), "MissingValueError");
    EXPECT_EQ(toasts(window.app).front(), shown);
    EXPECT_EQ(reports, 0);
    host->close();
    // close() is final for a host, unlike an update() with false, after which the host can be
    // opened again.
    EXPECT_EQ(outcome([&] { host->update(QString("Saved"), 10, true, [] {}); }), "StateError: Notice is closed");
}

TEST(NoticeHost, ReplacesOrRemovesItsNoticeWithoutReporting) {
    Window window;
    auto host = NoticeHost::message();
    int reports = 0;
    host->update(QString("Saved"), 60'000, true, [&] { ++reports; });
    // Not in a window yet.
    EXPECT_FALSE(host->isNoticeShown());
    window.page->layout()->addWidget(host.get());
    ASSERT_TRUE(host->isNoticeShown());

    host->update(QString("Saved again"), 60'000, true, [&] { ++reports; });
    ASSERT_EQ(toasts(window.app).size(), 1U);
    EXPECT_EQ(toasts(window.app).front()->text(), "Saved again");
    host->update(QString("Saved again"), 60'000, false, [&] { ++reports; });
    EXPECT_FALSE(host->isNoticeShown());
    EXPECT_EQ(window.app.getMessages().getVisibleCount(), 0);
    host->update(QString("Saved again"), 60'000, true, [&] { ++reports; });
    // Leaving the window takes the notice down at once; the unique_ptr still keeps the host alive.
    host->setParent(nullptr);
    EXPECT_FALSE(host->isNoticeShown());
    EXPECT_EQ(reports, 0);
    host->close();
}

TEST(NoticeHost, RefusesOtherThreads) {
    Window window;
    const auto host = window.host(true);
    const std::vector<std::function<void()>> operations{
        [&] { host->update(QString("Saved"), 10, true, [] {}); },
        [&] { host->content(window.page); },
        [&] { host->close(); },
        [&] { static_cast<void>(window.app.getMessages().show("Saved", milliseconds(10))); },
        [&] { static_cast<void>(window.app.getNotifications().show("Saved", nullptr)); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        std::string result;
        // outcome() has to catch the exception inside the worker, where an uncaught one would end
        // the process. After join() the result can be read here without a race.
        std::thread worker([&] { result = outcome(operations[i]); });
        worker.join();
        EXPECT_EQ(result, "StateError: JavaFX application thread required");
    }
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(window.app.getMessages().getVisibleCount(), 0);
}

}  // namespace
}  // namespace vesk::ui::component
