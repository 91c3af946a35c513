/*
 * Checks where a logger's records go and how their text is built. A destination bound to the
 * current thread by DependencyLogs::within decides which levels are enabled and receives the
 * records; with none bound, warnings and errors go to standard error. Most cases log through a
 * DependencyLogger inside the bound callback and then read the recorded copies back. Separate
 * cases cover placeholder filling and the sharing of one logger per name.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/failure.hpp"
#include "execution/memory_writer.hpp"
#include "logging/dependency_logger.hpp"
#include "logging/dependency_logs.hpp"
#include "logging/recording_destination.hpp"

namespace vesk::logging {
namespace {

using testing::RecordingDestination;

TEST(DependencyLogs, WithoutABindingOnlyWarningsAndErrorsAreEnabled) {
    const DependencyLogger logger("io.netty.Channel");
    EXPECT_FALSE(logger.isTraceEnabled());
    EXPECT_FALSE(logger.isDebugEnabled());
    EXPECT_FALSE(logger.isInfoEnabled());
    EXPECT_TRUE(logger.isWarnEnabled());
    EXPECT_TRUE(logger.isErrorEnabled());
}

TEST(DependencyLogs, UnboundWarningIsPrintedOnStandardError) {
    const DependencyLogger logger("io.netty.Channel");
    ::testing::internal::CaptureStderr();
    logger.warn("closed {} of {}", 3, 4);
    logger.info("not shown");
    // Comparing the whole captured text also shows that the info call printed nothing, as a second
    // line would break the equality.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[WARN] io.netty.Channel closed 3 of 4\n");
}

TEST(DependencyLogs, PrintAppendsTheFailuresStackTrace) {
    testing::MemoryWriter writer;
    const auto failure = std::make_exception_ptr(base::StateError(std::string("socket reset")));
    DependencyLogs::print(writer, LogLevel::ERROR, "web", "request failed", failure);
    EXPECT_EQ(writer.text(), "[ERROR] web request failed\nvesk.base.StateError: socket reset\n");
    // The record and its stack trace go out with a single flush between them.
    EXPECT_EQ(writer.flushes(), 1);
}

TEST(DependencyLogs, BoundDestinationDecidesAndReceivesOnItsThreadOnly) {
    RecordingDestination destination({LogLevel::INFO, LogLevel::WARN});
    const DependencyLogger logger("web");
    DependencyLogs::within(destination, [&] {
        EXPECT_TRUE(logger.isInfoEnabled());
        EXPECT_FALSE(logger.isErrorEnabled());
        logger.info("started on {}", "127.0.0.1");
        logger.error("dropped");
        // A binding belongs to the thread that made it, so this thread sees none and falls back to
        // the default, where info is disabled. Joining at once keeps the variables captured by
        // reference alive.
        std::thread other([&] { EXPECT_FALSE(logger.isInfoEnabled()); });
        other.join();
        RecordingDestination inner({LogLevel::DEBUG});
        // Bindings nest: the inner destination takes over during its callback, and the outer one
        // is back in place afterwards.
        DependencyLogs::within(inner, [&] { logger.debug("inner"); });
        EXPECT_EQ(inner.records().size(), 1u);
        EXPECT_EQ(DependencyLogs::bound(), &destination);
    });
    EXPECT_EQ(DependencyLogs::bound(), nullptr);
    const auto records = destination.records();
    // One record proves that the error call was filtered out by the enabled levels and that the
    // nested debug call did not reach the outer destination as well.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::INFO);
    EXPECT_EQ(records[0].logger, "web");
    EXPECT_EQ(records[0].message, "started on 127.0.0.1");
}

TEST(DependencyLogger, FailureAsLastArgumentBecomesTheRecordsFailure) {
    RecordingDestination destination({LogLevel::WARN});
    const DependencyLogger logger("web");
    const auto failure = std::make_exception_ptr(base::StateError(std::string("reset")));
    // Two placeholders take the first two arguments; the trailing exception pointer is kept apart
    // from the text.
    DependencyLogs::within(destination, [&] { logger.warn("{} failed after {} ms", "GET", 12, failure); });
    const auto records = destination.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "GET failed after 12 ms");
    // Exception pointers are equal when they refer to the same exception object, so the failure
    // must arrive without being rethrown as a new one.
    EXPECT_EQ(records[0].failure, failure);
}

TEST(FormatLogMessage, FillsPlaceholdersLikeTheLoggingInterface) {
    struct Case {
        std::string pattern;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Placeholders without an argument stay as they are, and surplus arguments are dropped. An
    // escaped placeholder prints literally and uses up no argument, while a doubled backslash
    // prints one backslash and leaves the placeholder active.
    const std::vector<Case> cases = {
        {"plain", {}, "plain"},
        {"a {} b {}", {"1", "2"}, "a 1 b 2"},
        {"a {} b {}", {"1"}, "a 1 b {}"},
        {"a {}", {"1", "2"}, "a 1"},
        {"{}{}", {"x", "y"}, "xy"},
        {"literal \\{} then {}", {"v"}, "literal {} then v"},
        {"path C:\\\\{}", {"dir"}, "path C:\\dir"},
        {"no placeholder", {"ignored"}, "no placeholder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLogMessage(c.pattern, c.arguments), c.expected) << c.pattern;
    }
}

TEST(DependencyLogProvider, OneLoggerPerName) {
    DependencyLogProvider provider;
    const auto first = provider.logger("io.micronaut");
    std::shared_ptr<const DependencyLogger> second;
    std::thread other([&] { second = provider.logger("io.micronaut"); });
    other.join();
    // Shared pointers compare by address, so this demands the same object even though the second
    // request came from another thread.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, provider.logger("io.netty"));
    EXPECT_EQ(first->name(), "io.micronaut");
    EXPECT_EQ(DependencyLogProvider::requestedApiVersion, "2.0.99");
}

}  // namespace
}  // namespace vesk::logging
