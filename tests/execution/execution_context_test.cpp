/*
 * Checks the execution context, which gathers what a run needs, along with the error codes, stack
 * frames, failure text and writer used around it. Settings are an aggregate whose defaults are
 * enough to create a context. Creation refuses null components and copies plain values such as the
 * environment, while the exit status and time zone sit in cells shared by contexts made from the
 * same settings. The remaining tests pin exact texts and show how a writer treats a sink that
 * throws.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/failure.hpp"
#include "execution/execution_context.hpp"
#include "execution/failure_text.hpp"
#include "execution/memory_writer.hpp"
#include "execution/io_error.hpp"
#include "execution/runtime_error_code.hpp"
#include "execution/vesk_execution_exception.hpp"

namespace vesk::execution {
namespace {

// Returns the name carried by the error, which tells a test which setting was refused. An empty
// result means that creation succeeded or that the error had no message; either way it cannot
// match a real name.
std::string missingComponent(ExecutionSettings settings) {
    try {
        (void)ExecutionContext::create(std::move(settings));
    } catch (const base::MissingValueError& failure) {
        return failure.message().value_or("");
    }
    return "";
}

TEST(ExecutionContext, DefaultsOfEmptySettings) {
    const auto context = ExecutionContext::create();
    std::byte buffer[4];
    // The default input is at its end from the start, which read() reports as -1 and not as 0
    // bytes.
    EXPECT_EQ(context->input()->read(buffer), -1);
    EXPECT_TRUE(context->environment().empty());
    EXPECT_TRUE(context->arguments().empty());
    EXPECT_EQ(context->applicationPackage(), "");
    EXPECT_FALSE(context->applicationDirectory().has_value());
    EXPECT_EQ(context->exitStatus().load(), 0);
    EXPECT_FALSE(context->cancellation()());
    // The default signal never fires; any other one may and is looked at.
    EXPECT_FALSE(context->cancellationPolled());
    // This signal answers false just like the default, yet it is polled: what counts is that one
    // was supplied, not what it returns.
    EXPECT_TRUE(ExecutionContext::create({.cancellation = [] { return false; }})->cancellationPolled());
    EXPECT_EQ(context->workingDirectory(), absoluteCleanPath(std::filesystem::current_path()));
    EXPECT_NE(context->jarBindingRuntime(), nullptr);
    EXPECT_NE(context->platform(), nullptr);
}

// Designated initialisers must follow declaration order, so input, output, platform is the field
// order too. With output and platform null, output is named; a null input ahead of them is named
// instead.
TEST(ExecutionContext, RefusesTheFirstMissingSettingInFieldOrder) {
    EXPECT_EQ(missingComponent({.output = nullptr, .platform = nullptr}), "output");
    EXPECT_EQ(missingComponent({.input = nullptr, .output = nullptr, .platform = nullptr}), "input");
    EXPECT_EQ(missingComponent(ExecutionSettings{.expectedOutput = nullptr}), "expectedOutput");
    EXPECT_EQ(missingComponent(ExecutionSettings{.cancellation = nullptr}), "cancellation");
    EXPECT_EQ(missingComponent(ExecutionSettings{.jarBindingRuntime = nullptr}), "jarBindingRuntime");
    EXPECT_EQ(missingComponent(ExecutionSettings{.error = nullptr}), "error");
}

TEST(ExecutionContext, CopiesItsSettingsAndSharesItsCells) {
    std::map<std::string, std::string> environment{{"A", "1"}};
    std::vector<std::string> arguments{"x"};
    ExecutionSettings settings{.environment = environment, .arguments = arguments};
    const auto first = ExecutionContext::create(settings);
    // Replacing the map after the first context exists must not reach that context, while the
    // second one sees only the new map.
    settings.environment = {{"B", "2"}};
    const auto second = ExecutionContext::create(settings);
    EXPECT_EQ(first->environment().at("A"), "1");
    EXPECT_EQ(second->environment().count("A"), 0u);
    // Copies of the settings still refer to the same cells, so a status or zone stored through one
    // context is visible in the other.
    first->exitStatus().store(3);
    EXPECT_EQ(second->exitStatus().load(), 3);
    first->timeZoneCell().set("Asia/Shanghai");
    EXPECT_EQ(second->timeZone(), "Asia/Shanghai");
}

// The expected zone is asked of the system, as it depends on the machine. Setting the cell takes
// effect on a context that already exists.
TEST(ExecutionContext, TimeZoneFollowsTheSystemUntilOneIsSet) {
    const auto context = ExecutionContext::create();
    EXPECT_EQ(context->timeZone(), systemTimeZoneId());
    context->timeZoneCell().set("Europe/Paris");
    EXPECT_EQ(context->timeZone(), "Europe/Paris");
}

TEST(ExecutionContext, ApplicationDirectoryIsMadeAbsoluteAndClean) {
    const auto current = absoluteCleanPath(std::filesystem::current_path());
    // A relative path is resolved against the current directory and its dot segments are then
    // removed, so this one leads back to where it began.
    const auto context = ExecutionContext::create({.applicationDirectory = "some-folder/.."});
    EXPECT_EQ(context->applicationDirectory(), current);
    // The "." goes, "b" cancels with "..", and the trailing slash is dropped. The slash matters,
    // since std::filesystem treats "/a/c/" and "/a/c" as unequal.
    const auto nested = ExecutionContext::create({.applicationDirectory = "/a/./b/../c/"});
    EXPECT_EQ(nested->applicationDirectory(), std::filesystem::path("/a/c"));
}

// The number in the text is padded to four digits, and name() gives the constant's own name
// instead of the code.
TEST(RuntimeErrorCode, CodesInTheirFixedOrder) {
    EXPECT_EQ(codeText(RuntimeErrorCode::INDEX_OUT_OF_BOUNDS), "VESK-RUNTIME-0001");
    EXPECT_EQ(codeText(RuntimeErrorCode::UNCAUGHT_EXCEPTION), "VESK-RUNTIME-0007");
    EXPECT_EQ(codeText(RuntimeErrorCode::JAVA_MIGRATION_REQUIRED), "VESK-RUNTIME-0009");
    EXPECT_EQ(name(RuntimeErrorCode::JAR_BINDING), "JAR_BINDING");
}

TEST(GuestStackFrame, RecordForm) {
    const GuestStackFrame frame("main", "vesk:unknown", 0, 0);
    EXPECT_EQ(frame.toString(), "GuestStackFrame[name=main, uri=vesk:unknown, line=0, column=0]");
    EXPECT_EQ(frame, GuestStackFrame("main", "vesk:unknown", 0, 0));
}

TEST(FailureText, NamesTheTypeAndFollowsTheCauses) {
    const auto root = std::make_exception_ptr(base::StateError(std::string("inner")));
    // The first error is passed as the cause of the second. The text starts at the outer one and
    // adds a "Caused by: " line for the inner one.
    const auto outer = std::make_exception_ptr(base::ArgumentError(std::string("outer"), root));
    EXPECT_EQ(stackTraceText(outer),
              "vesk.base.ArgumentError: outer\nCaused by: vesk.base.StateError: inner\n");
    // An error made without a message reports no value, which stays distinct from an empty
    // message.
    EXPECT_EQ(factsOf(std::make_exception_ptr(base::MissingValueError())).message, std::nullopt);
}

// The sink's exception must not reach the code that writes. write() returns normally and the loss
// shows only through checkError(), so a caller who cares has to ask.
TEST(AutoFlushWriter, AbsorbsSinkFailuresAsItsErrorState) {
    class FailingSink final : public CharacterSink {
    public:
        void write(std::string_view) override { throw IoError(std::string("disk full")); }
        // Flushing succeeds, so the error state can only come from the failed write.
        void flush() override {}
    };
    AutoFlushWriter writer(std::make_unique<FailingSink>());
    EXPECT_FALSE(writer.checkError());
    writer.write("lost");
    EXPECT_TRUE(writer.checkError());
}

}  // namespace
}  // namespace vesk::execution
