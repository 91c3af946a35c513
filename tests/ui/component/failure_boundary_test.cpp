/*
 * Checks that an exception thrown in a slot, a queued call, an event handler or an animation step
 * ends as one record in the run log and does not stop the work that follows. The failure tests
 * hand a lambda to runLogOf, which runs it with a recording log bound and flattens what arrived
 * into strings, so a whole log is compared at once. Events that matter have to be delivered inside
 * that lambda, because the records are read as soon as it returns.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "logging/dependency_logs.hpp"
#include "logging/recording_destination.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

using testing::RecordingDestination;

// Runs `scenario` with a run log bound on the UI thread and gives what it
// received as "logger|message|failure message" lines.
template <typename Scenario>
std::vector<std::string> runLogOf(Scenario scenario) {
    RecordingDestination runLog({logging::LogLevel::ERROR});
    logging::DependencyLogs::within(runLog, scenario);
    std::vector<std::string> lines;
    for (const auto& record : runLog.records()) {
        std::string failure = "none";
        // The record carries its failure as an exception pointer, so it has to be rethrown to read
        // its text. A record without one keeps "none".
        try {
            if (record.failure) {
                std::rethrow_exception(record.failure);
            }
        } catch (const std::exception& caught) {
            failure = base::messageOf(caught);
        }
        lines.push_back(record.logger + "|" + record.message + "|" + failure);
    }
    return lines;
}

// Fails in its first press, after the button has taken it.
class FailingButton final : public Guarded<QPushButton> {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Counted before anything can throw, so the failing press is part of the total of 2.
        ++presses;
        // The base handler runs first, so the button is already down when the failure comes and
        // the release that follows can still make a click.
        QPushButton::mousePressEvent(event);
        if (presses == 1) {
            throw base::StateError(std::string("press failed"));
        }
    }
};

TEST(FailureBoundary, AFailureInASlotReachesTheRunLogAndTheEventLoopGoesOn) {
    QTimer timer;
    timer.setSingleShot(true);
    int after = 0;
    const auto lines = runLogOf([&] {
        connectGuarded(&timer, &QTimer::timeout, &timer,
                       [] { throw base::ArgumentError(std::string("slot failed")); });
        timer.start(0);
        QTimer::singleShot(0, [&] { ++after; });
        // Both zero timers fire only while an event loop runs, and this wait provides it.
        QTest::qWait(20);
    });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"vesk.ui.component|Uncaught failure in a slot|slot failed"}));
}

TEST(FailureBoundary, ASlotMayTakeFewerArgumentsThanItsSignal) {
    QPushButton button;
    std::vector<std::string> calls;
    // clicked carries a bool that this slot leaves out. Slots run in the order they were
    // connected, and the button is not checkable, so the second one gets false.
    connectGuarded(&button, &QPushButton::clicked, &button, [&] { calls.push_back("none"); });
    connectGuarded(&button, &QPushButton::clicked, &button,
                   [&](bool checked) { calls.push_back(checked ? "checked" : "unchecked"); });
    button.click();
    EXPECT_EQ(calls, (std::vector<std::string>{"none", "unchecked"}));
}

TEST(FailureBoundary, AFailureInAQueuedCallReachesTheRunLog) {
    QObject context;
    bool later = false;
    const auto lines = runLogOf([&] {
        runLater(context, [] { throw base::IndexError(std::string("queued failed")); });
        runLater(context, [&] { later = true; });
        // One pass has to deliver both calls: the first throws, and the second still sets the
        // flag.
        QCoreApplication::processEvents();
    });
    EXPECT_TRUE(later);
    EXPECT_EQ(lines, (std::vector<std::string>{"vesk.ui.component|Uncaught failure in a queued call|queued failed"}));
}

TEST(FailureBoundary, AFailureInAnEventHandlerReachesTheRunLogAndTheWidgetStaysUsable) {
    FailingButton button;
    button.resize(80, 30);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    const auto lines = runLogOf([&] {
        // The first press throws and the second does not, yet each release gives a click, so there
        // are two clicks and one record.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
    });
    EXPECT_EQ(button.presses, 2);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"vesk.ui.component|Uncaught failure in an event handler|press failed"}));
}

TEST(FailureBoundary, AFailureThatIsNoFailureClassIsReportedByItsText) {
    const auto lines = runLogOf([] { guarded(FailureSite::ANIMATION_STEP, [] { throw std::runtime_error("odd"); }); });
    EXPECT_EQ(lines, (std::vector<std::string>{"vesk.ui.component|Uncaught failure in an animation step|odd"}));
}

}  // namespace
}  // namespace vesk::ui::component
