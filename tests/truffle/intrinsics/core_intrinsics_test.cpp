/*
 * Runs standard operations by id against contexts whose settings the tests choose, and checks what
 * comes out: text on writers, returned values, failures and the exit status. A test fills in
 * ExecutionSettings, ContextRun turns them into an execution state, and calls made through it hand
 * the operation both that state and its context. Writers are shared with the test, so their text
 * can be read back after the call. The delay test leaves the thread's interrupt flag set and has
 * to clear it before later tests use the same thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/text_writer.hpp"
#include "execution/thread_interrupt.hpp"
#include "intrinsic_fixture.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle::testing {
namespace {

// Keeps the text in memory in the order it was written. Flushes leave no trace here; the console
// test has its own writer for those.
class RecordingWriter final : public execution::TextWriter {
public:
    void write(std::string_view text) override { written += text; }
    void flush() override {}
    [[nodiscard]] bool checkError() const override { return false; }
    std::string written;
};

// A run whose context the test describes.
class ContextRun {
public:
    // The settings are moved into a new context, which the state then takes over. The state is
    // created with annotations_, so that member must be initialised first.
    explicit ContextRun(execution::ExecutionSettings context)
        : state_(execution::ExecutionState::create(execution::ExecutionContext::create(std::move(context)),
                                                   annotations_, std::make_shared<PlainValueFactory>())) {}
    // The destructor closes the state. A copy would share the same state_ pointer and close it a
    // second time.
    ContextRun(const ContextRun&) = delete;
    ContextRun& operator=(const ContextRun&) = delete;
    ~ContextRun() { state_->close(nullptr); }

    [[nodiscard]] const execution::ExecutionContext& context() const { return state_->context(); }

    // Passes an empty receiver and a null type. An operation that needs a type has to be called on
    // Intrinsics directly, as the arguments test does.
    Value operator()(const Intrinsics& call, IntrinsicId id, std::vector<Value> arguments) const {
        return call(id, Value(), std::move(arguments), nullptr, &state_->context(), state_.get());
    }

private:
    // Must stay declared before state_: members are initialised in declaration order, and creating
    // the state uses this one.
    NoAnnotations annotations_;
    std::shared_ptr<execution::ExecutionState> state_;
};

TEST(CoreIntrinsicsTest, PrintLineWritesTheTextFormAndALineBreak) {
    const auto output = std::make_shared<RecordingWriter>();
    const ContextRun run(execution::ExecutionSettings{.output = output});
    const Intrinsics call;
    run(call, IntrinsicId::PRINT_LINE, {text("h\u00E9llo")});
    // The guest's text form of a double has a capital E and at least one decimal, where a C++
    // stream would print 0.0001.
    run(call, IntrinsicId::PRINT_LINE, {Value::ofDouble(1e-4)});
    run(call, IntrinsicId::PRINT_LINE, {RuntimeValues::string(std::u16string{u'a', char16_t{0xD800}})});
    // An empty Value prints as "Void", which differs from the guest null: the console test shows
    // that one as "null".
    run(call, IntrinsicId::PRINT_LINE, {Value()});
    // An unpaired surrogate has no UTF-8 form: the writer's replacement stands for it.
    EXPECT_EQ(output->written, "h\u00E9llo\n1.0E-4\na?\nVoid\n");
}

TEST(CoreIntrinsicsTest, RequireFailsWithTheCallersMessage) {
    const Intrinsics call;
    // A true condition gives an empty result, and the message goes unused.
    EXPECT_TRUE(call(IntrinsicId::REQUIRE_ARGUMENT, Value(), {Value::ofBoolean(true), text("unused")}).isEmpty());
    EXPECT_EQ(runtimeFailureOf([&] {
                  static_cast<void>(call(IntrinsicId::REQUIRE_ARGUMENT, Value(), {Value::ofBoolean(false), text("port must be positive")}));
              }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "port must be positive"}));
}

TEST(CoreIntrinsicsTest, ApplicationDirectory) {
    const Intrinsics call;
    // The path is normalised as text: "." drops out and "bin/.." cancels itself, which leaves
    // "/opt/app" with no trailing slash.
    const ContextRun withDirectory(execution::ExecutionSettings{.applicationDirectory = "/opt/app/./bin/.."});
    EXPECT_EQ(utf8(withDirectory(call, IntrinsicId::APPLICATION_DIRECTORY, {})), "/opt/app");
    const ContextRun without{execution::ExecutionSettings{}};
    // This failure is a host-side base::StateError. It is caught by hand because runtimeFailureOf
    // turns only guest exceptions into a value.
    try {
        static_cast<void>(without(call, IntrinsicId::APPLICATION_DIRECTORY, {}));
        ADD_FAILURE() << "no failure";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(base::messageOf(failure), "Application directory is unavailable");
    }
}

TEST(CoreIntrinsicsTest, ApplicationEnvironmentAndWorkingDirectory) {
    const Intrinsics call;
    const ContextRun run(execution::ExecutionSettings{.environment = {{"PATH", "/bin"}, {"EMPTY", ""}},
                                                      .workingDirectory = "/home/user/work",
                                                      .applicationDirectory = "/opt/app"});
    EXPECT_EQ(utf8(run(call, IntrinsicId::APPLICATION_WORKING_DIRECTORY, {})), "/home/user/work");
    struct Case {
        const char16_t* name;
        const char* value;  // null: the guest null
    };
    // A variable that is set but empty reads as an empty string, while an absent one reads as the
    // guest null. Names are case-sensitive, so "Path" does not find "PATH".
    for (const auto& c : {Case{u"PATH", "/bin"}, Case{u"EMPTY", ""}, Case{u"Path", nullptr}, Case{u"HOME", nullptr}}) {
        const auto value = run(call, IntrinsicId::APPLICATION_ENVIRONMENT, {IntrinsicOperands::string(c.name)});
        if (c.value == nullptr) {
            EXPECT_TRUE(value.isNull()) << utf8(IntrinsicOperands::string(c.name));
        } else {
            EXPECT_EQ(utf8(value), c.value);
        }
    }
    // Debug logging was not set in these settings, so it reads as false.
    EXPECT_FALSE(IntrinsicOperands::boolean(run(call, IntrinsicId::APPLICATION_LOG_DEBUG, {})));
}

// The host's texts need not be UTF-8: each malformed byte reads as U+FFFD,
// and the run goes on.
TEST(CoreIntrinsicsTest, HostTextsThatAreNotUtf8ReadLeniently) {
    const Intrinsics call;
    // A hex escape in a C++ literal takes in as many hex digits as follow it. The "z" after \xFF
    // is not one, so the escape ends there and the text is three bytes long.
    const ContextRun run(execution::ExecutionSettings{.environment = {{"ODD", "a\xFFz"}},
                                                      .workingDirectory = "/home/\xFE",
                                                      .arguments = {"\xC3", "ok"},
                                                      .applicationDirectory = "/opt/\xFF"});
    EXPECT_EQ(utf8(run(call, IntrinsicId::APPLICATION_ENVIRONMENT, {text("ODD")})), "a\uFFFDz");
    EXPECT_EQ(utf8(run(call, IntrinsicId::APPLICATION_WORKING_DIRECTORY, {})), "/home/\uFFFD");
    EXPECT_EQ(utf8(run(call, IntrinsicId::APPLICATION_DIRECTORY, {})), "/opt/\uFFFD");
    const auto listType = builtinType("std.core.List", {RuntimeValues::RuntimeTypes::stringType()});
    // Called directly instead of through run, because the list type has to be passed along. The
    // state may be null here: the arguments come from the context.
    const Value arguments =
        call(IntrinsicId::APPLICATION_ARGUMENTS, Value(), {}, &listType.type(), &run.context(), nullptr);
    const auto& list = arguments.as<RuntimeValues::ListValue>().list();
    ASSERT_EQ(list.size(), 2U);
    // 0xC3 opens a two-byte sequence that never continues. It becomes one replacement character
    // and the argument is kept, so the list still has two entries.
    EXPECT_EQ(utf8(list.get(0)), "\uFFFD");
}

TEST(CoreIntrinsicsTest, DelayWaitsAndACancelledRunFailsIt) {
    const Intrinsics call;
    const ContextRun plain{execution::ExecutionSettings{}};
    // The arguments are seconds as a long and nanoseconds as an integer, so this is a delay of one
    // millisecond.
    EXPECT_TRUE(plain(call, IntrinsicId::DELAY, {Value::ofLong(0), integer(1'000'000)}).isEmpty());
    // A negative duration is refused with the host's base::ArgumentError, not with a guest
    // failure.
    EXPECT_THROW(static_cast<void>(plain(call, IntrinsicId::DELAY, {Value::ofLong(-1), integer(0)})),
                 base::ArgumentError);

    // The run counts as cancelled from the start, so even a delay of zero fails.
    const ContextRun cancelled(execution::ExecutionSettings{.cancellation = [] { return true; }});
    // Without a factory that builds thrown values the guest exception stays an uncaught runtime failure.
    EXPECT_EQ(runtimeFailureOf([&] {
                  static_cast<void>(cancelled(call, IntrinsicId::DELAY, {Value::ofLong(0), integer(0)}));
              }),
              (RuntimeFailure{RuntimeErrorCode::UNCAUGHT_EXCEPTION, "delay cancelled"}));
    // The cancelled delay leaves this thread marked as interrupted. Without the clear, a later
    // delay on the same thread would fail at once.
    const auto interrupt = execution::ThreadInterrupt::current();
    EXPECT_TRUE(interrupt->isInterrupted());
    interrupt->clear();
}

TEST(CoreIntrinsicsTest, ConsoleWriteGoesToTheChosenStreamAndFlushes) {
    // Puts a "|" into the text at each flush, so that one string shows both the number of flushes
    // and their place among the writes.
    class CountingWriter final : public execution::TextWriter {
    public:
        void write(std::string_view text) override { written += text; }
        void flush() override { written += "|"; }
        [[nodiscard]] bool checkError() const override { return false; }
        std::string written;
    };
    const auto output = std::make_shared<CountingWriter>();
    const auto error = std::make_shared<CountingWriter>();
    const ContextRun run(execution::ExecutionSettings{.error = error, .output = output});
    const Intrinsics call;
    // The second argument picks the stream: false is the output, true the error stream. No line
    // break is added, but a flush follows each write.
    run(call, IntrinsicId::CONSOLE_WRITE, {text("no newline"), Value::ofBoolean(false)});
    run(call, IntrinsicId::CONSOLE_WRITE, {Value::null(), Value::ofBoolean(false)});
    run(call, IntrinsicId::CONSOLE_WRITE, {text("w\u00E4rning\n"), Value::ofBoolean(true)});
    EXPECT_EQ(output->written, "no newline|null|");
    EXPECT_EQ(error->written, "w\u00E4rning\n|");
}

TEST(CoreIntrinsicsTest, ApplicationPackageAndExitCode) {
    const Intrinsics call;
    const ContextRun run(execution::ExecutionSettings{.applicationPackage = "veyport.desktop"});
    EXPECT_EQ(utf8(run(call, IntrinsicId::APPLICATION_PACKAGE, {})), "veyport.desktop");
    // The operation stores the code in the context and returns. The process does not end, so the
    // test can read the status afterwards.
    run(call, IntrinsicId::APPLICATION_EXIT_CODE, {Value::ofInteger(7)});
    EXPECT_EQ(run.context().exitStatus().load(), 7);
}

TEST(CoreIntrinsicsTest, EveryOperationIsRegisteredOnce) {
    const Intrinsics call;
    // These ids are a sample from different groups of operations, and the id's name is printed
    // when one is missing.
    for (const IntrinsicId id : {IntrinsicId::PRINT_LINE, IntrinsicId::LIST_ADD, IntrinsicId::STRING_SPLIT,
                                 IntrinsicId::ITERATOR_NEXT, IntrinsicId::DELAY}) {
        EXPECT_TRUE(call.registry().contains(id)) << name(id);
    }
    // A separate registry is filled twice, so the one inside call stays as it was. The second pass
    // meets ids that are already taken and must throw instead of replacing them.
    IntrinsicRegistry again;
    registerStandardIntrinsics(again);
    EXPECT_THROW(registerStandardIntrinsics(again), base::StateError);
}

}  // namespace
}  // namespace vesk::truffle::testing
