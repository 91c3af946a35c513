/*
 * Checks the thread test, which tells the UI thread from others, and the posting of actions to the
 * UI thread. Posted actions are tied to a QObject context and wait for the event loop, which the
 * tests run by hand with processEvents().
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include "support/failures.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

TEST(UiThread, TheCheckPassesOnTheUiThreadAndFailsOnAnyOther) {
    EXPECT_TRUE(isFxThread());
    EXPECT_EQ(testing::outcome([] { requireFxThread(); }), "ok");
    std::string elsewhere;
    std::thread other([&] { elsewhere = testing::outcome([] { requireFxThread(); }); });
    other.join();
    EXPECT_EQ(elsewhere, "StateError: JavaFX application thread required");
}

TEST(UiThread, RunLaterRunsOnTheUiThreadInPostingOrder) {
    QObject context;
    const QPointer<QObject> guard(&context);
    std::vector<int> order;
    std::vector<bool> onUiThread;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            // Takes i by value because the loop variable has moved on by the time the action runs.
            runLater(guard, [&, i] {
                order.push_back(i);
                onUiThread.push_back(isFxThread());
            });
        }
    });
    poster.join();
    // Posting alone runs nothing, even after the posting thread has ended.
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onUiThread, (std::vector<bool>{true, true, true}));
}

TEST(UiThread, RunLaterDropsTheActionWhenItsContextHasEnded) {
    auto context = std::make_unique<QObject>();
    bool ran = false;
    runLater(*context, [&] { ran = true; });
    // The context ends between posting and delivery, so the action must be dropped when events are
    // processed.
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vesk::ui::component
