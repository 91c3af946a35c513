#include <gtest/gtest.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QtGlobal>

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
            qInfo("not enabled");
            qCritical("broken");
        });
    }
    const auto records = destination.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, LogLevel::WARN);
    EXPECT_EQ(records[0].logger, "qt");
    EXPECT_EQ(records[0].message, "socket 7 closed");
    EXPECT_EQ(records[1].level, LogLevel::DEBUG);
    EXPECT_EQ(records[1].logger, "vesk.relay");
    EXPECT_EQ(records[1].message, "frame");
    EXPECT_EQ(records[2].level, LogLevel::ERROR);
}

}  // namespace
}  // namespace vesk::logging
