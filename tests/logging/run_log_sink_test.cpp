/*
 * Checks where log records end up and how one is encoded as text. The sink tests build an
 * execution state around an in-memory error writer and write through a sink made from that state,
 * first with no session bound and then with one. The encoder test needs no state and compares
 * whole output lines.
 */
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "execution/memory_writer.hpp"
#include "execution/test_program_parts.hpp"
#include "logging/run_log_record.hpp"
#include "logging/run_log_sink.hpp"

namespace vesk::logging {
namespace {

using execution::ApplicationLogEvent;
using execution::ApplicationLogLevel;

struct TestRun {
    std::shared_ptr<testing::MemoryWriter> error = std::make_shared<testing::MemoryWriter>();
    // Initialised after error, whose writer it shares, so the order of these two members matters.
    std::shared_ptr<execution::ExecutionState> state =
        execution::ExecutionState::create(execution::ExecutionContext::create({.error = error}),
                                          testing::NoAnnotations(), std::make_shared<testing::NoValues>());
    ~TestRun() { state->close(nullptr); }
};

// Only INFO and above until the session is bound; the attached failure's
// stack trace follows the line.
TEST(RunLogSink, BeforeTheSessionIsBoundRecordsGoToTheContextsErrorWriter) {
    TestRun run;
    RunLogSink sink(run.state);
    EXPECT_FALSE(sink.enabled(LogLevel::DEBUG));
    EXPECT_TRUE(sink.enabled(LogLevel::INFO));
    sink.write(LogLevel::WARN, "web", "slow", std::make_exception_ptr(base::StateError(std::string("x"))));
    EXPECT_EQ(run.error->text(), "[WARN] web slow\nvesk.base.StateError: x\n");
}

TEST(RunLogSink, BoundSessionReceivesApplicationEvents) {
    TestRun run;
    std::vector<ApplicationLogEvent> events;
    run.state->logs().bind([&](const ApplicationLogEvent& event) { events.push_back(event); }, [] {});
    RunLogSink sink(run.state);
    EXPECT_FALSE(sink.enabled(LogLevel::TRACE));
    EXPECT_TRUE(sink.enabled(LogLevel::DEBUG));
    EXPECT_TRUE(sink.enabled(LogLevel::INFO));
    // TRACE counts as disabled, yet a direct write still arrives, as DEBUG: write() does not
    // repeat the check made by enabled().
    sink.write(LogLevel::TRACE, "a", "t", nullptr);
    sink.write(LogLevel::INFO, "a", "i", nullptr);
    sink.write(LogLevel::ERROR, "b", "e", std::make_exception_ptr(base::StateError(std::string("cause"))));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (ApplicationLogEvent{ApplicationLogLevel::DEBUG, "a", "t"}));
    EXPECT_EQ(events[1], (ApplicationLogEvent{ApplicationLogLevel::INFO, "a", "i"}));
    // A bound session gets the failure inside the message, after a CRLF, whereas the error writer
    // above gets a bare LF there.
    EXPECT_EQ(events[2],
              (ApplicationLogEvent{ApplicationLogLevel::ERROR, "b", "e\r\nvesk.base.StateError: cause\n"}));
    EXPECT_EQ(run.error->text(), "");
}

TEST(RunLogRecord, EncodesOneJsonLineInMemberOrder) {
    struct Case {
        std::string message;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\""},
        {"quote \" and \\", "\"quote \\\" and \\\\\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001F\""},
        {"代理 ✓", "\"代理 ✓\""},
        {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
    };
    for (const auto& c : cases) {
        const std::string line =
            encodeRunLogRecord(RunLogRecord{1700000000, 5, ApplicationLogLevel::WARN, "app", c.message});
        EXPECT_EQ(line, "{\"schemaVersion\":1,\"epochSecond\":1700000000,\"nanosecond\":5,\"level\":\"WARN\","
                        "\"source\":\"app\",\"message\":" +
                            c.encoded + "}\n");
    }
}

}  // namespace
}  // namespace vesk::logging
