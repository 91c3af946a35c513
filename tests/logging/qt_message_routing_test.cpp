/*
 * Checks that messages logged through Qt reach the bound log destination for as long as a
 * QtMessageRouting object lives. Each case opens a scope for the routing, binds a destination
 * inside it, logs with Qt's own macros and inspects the result after the scope has ended. The
 * later cases install a handler beforehand to see it restored, and bind a destination that throws
 * to see the fallback to standard error.
 */
#include <gtest/gtest.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QtGlobal>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "logging/qt_message_routing.hpp"
#include "logging/recording_destination.hpp"

namespace vesk::logging {
namespace {

Q_LOGGING_CATEGORY(relayCategory, "vesk.relay")

TEST(QtMessageRouting, QtMessagesReachTheBoundDestinationWithTheirCategory) {
    testing::RecordingDestination destination({LogLevel::DEBUG, LogLevel::WARN, LogLevel::ERROR});
    {
        const QtMessageRouting routing;
        DependencyLogs::within(destination, [] {
            qWarning("socket %d closed", 7);
            qCDebug(relayCategory) << "frame";
            // Info is not among the destination's levels, so four calls leave three records.
            qInfo("not enabled");
            qCritical("broken");
        });
    }
    const auto records = destination.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, LogLevel::WARN);
    // A message logged without a category of its own is recorded under the name "qt".
    EXPECT_EQ(records[0].logger, "qt");
    EXPECT_EQ(records[0].message, "socket 7 closed");
    EXPECT_EQ(records[1].level, LogLevel::DEBUG);
    EXPECT_EQ(records[1].logger, "vesk.relay");
    EXPECT_EQ(records[1].message, "frame");
    EXPECT_EQ(records[2].level, LogLevel::ERROR);
}

// Qt's handler outside any routing scope: records what reaches it.
std::vector<std::string>& reachedOuterHandler() {
    // Qt takes a plain function pointer as handler, which cannot capture anything, so the messages
    // are kept in static storage and cleared by the test before use.
    static std::vector<std::string> messages;
    return messages;
}

void outerHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    reachedOuterHandler().push_back(message.toStdString());
}

TEST(QtMessageRouting, EndingTheScopeGivesQtMessagesBackToTheEarlierHandler) {
    // Installed before the routing starts, so that this is the earlier handler the routing has to
    // give back.
    const QtMessageHandler original = qInstallMessageHandler(&outerHandler);
    reachedOuterHandler().clear();
    testing::RecordingDestination destination({LogLevel::WARN});
    {
        const QtMessageRouting routing;
        DependencyLogs::within(destination, [] { qWarning("routed"); });
    }
    qWarning("after the scope");
    // Put back ahead of the checks, so that a failed expectation leaves no foreign handler behind
    // for other tests.
    qInstallMessageHandler(original);
    EXPECT_EQ(destination.records().size(), 1u);
    // The routed message is absent here, so the routing replaces the earlier handler and does not
    // also pass messages on to it.
    EXPECT_EQ(reachedOuterHandler(), (std::vector<std::string>{"after the scope"}));
}

// A destination whose write fails (a run that has closed, a failing guest log
// function): the failure must not unwind through Qt's own frames.
class FailingDestination final : public DependencyLogs::Destination {
public:
    [[nodiscard]] bool enabled(LogLevel) const override { return true; }
    void write(LogLevel, std::string_view, std::string_view, const std::exception_ptr&) override {
        throw base::StateError(std::string("Vesk execution is closed"));
    }
};

TEST(QtMessageRouting, AFailingDestinationSendsTheRecordToStandardErrorInstead) {
    FailingDestination destination;
    ::testing::internal::CaptureStderr();
    {
        const QtMessageRouting routing;
        DependencyLogs::within(destination, [] { qWarning("socket %d closed", 7); });
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Only the start is compared, because details of the destination's own failure follow the
    // record.
    EXPECT_TRUE(printed.starts_with("[WARN] qt socket 7 closed\n")) << printed;
    EXPECT_NE(printed.find("Vesk execution is closed"), std::string::npos) << printed;
}

}  // namespace
}  // namespace vesk::logging
