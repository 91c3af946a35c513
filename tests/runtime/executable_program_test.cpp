/*
 * Checks the order in which a program run starts up, runs its entry and closes what it opened, and
 * which failure leaves the run when several occur. In most tests the binding runtime, the log
 * session and the resources write into one shared EventLog, so the list of events is the order of
 * the steps. The entry, the log close and a resource can each be made to fail, which shows the
 * failure that leaves execute and those it carries as suppressed. The last test turns to the
 * prepared program, which translates guest failures and flushes the output.
 */
#include <gtest/gtest.h>

#include "bridge/jvm_jar_binding_runtime.hpp"
#include "execution/memory_writer.hpp"
#include "logging/dependency_logger.hpp"
#include "runtime/executable_program.hpp"
#include "runtime/test_programs.hpp"
#include "support/failures.hpp"

namespace vesk::runtime {
namespace {

using namespace vesk::testing;
using execution::ApplicationLogEvent;
using execution::ExecutionContext;
using execution::ExecutionState;
using testing::EventLog;

// A resource that records its close in the shared log and can then fail. The event is added before
// the throw, so a failing close still leaves its trace in the order of events.
class RecordingResource final : public execution::HostResource {
public:
    RecordingResource(std::shared_ptr<EventLog> log, std::string name, bool fails)
        : log_(std::move(log)), name_(std::move(name)), fails_(fails) {}
    void close() override {
        log_->add("closed " + name_);
        if (fails_) {
            throw base::StateError("cannot close " + name_);
        }
    }

private:
    std::shared_ptr<EventLog> log_;
    std::string name_;
    bool fails_;
};

// The event log and a context whose binding runtime records into it. The start-up function
// captures this, so the fixture has to outlive the run.
struct Fixture {
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    // Built from log, which therefore has to stay declared before it.
    std::shared_ptr<const ExecutionContext> context =
        ExecutionContext::create({.jarBindingRuntime = std::make_shared<testing::RecordingRuntime>(log)});

    // The log start-up of the standard library: binds the session.
    std::function<void(ExecutionState&)> logStartup(bool closeFails = false) {
        // closeFails is captured by value, because the returned function runs after this call has
        // ended.
        return [this, closeFails](ExecutionState& state) {
            log->add("logs started");
            // The first function receives the application's log events, the second is called when
            // the session closes.
            state.logs().bind([this](const ApplicationLogEvent& event) { log->add("event " + event.message); },
                              [this, closeFails] {
                                  log->add("logs closed");
                                  if (closeFails) {
                                      throw base::StateError(std::string("log close failed"));
                                  }
                              });
        };
    }

    void registerResources(ExecutionState& state, bool secondFails = false) {
        state.resources().registerResource("a", std::make_shared<RecordingResource>(log, "a", false));
        // Only b, the last one registered, can fail. Since b closes first, a "closed a" after it
        // shows that one failing resource does not keep the others open.
        state.resources().registerResource("b", std::make_shared<RecordingResource>(log, "b", secondFails));
    }
};

TEST(ExecutableProgram, ClosesLogsThenResourcesThenSchedulerThenBridge) {
    Fixture fixture;
    const auto program = testing::programOf(
        [&](ExecutionState& state) {
            // The entry runs while its own thread holds the state's callbacks.
            EXPECT_TRUE(state.callbacks().heldByCurrentThread());
            fixture.log->add("main");
            fixture.registerResources(state);
        },
        fixture.logStartup());
    program->execute(fixture.context);
    // Resources close in the reverse order of their registration, b before a, and the bridge goes
    // last, once the scheduler has closed.
    EXPECT_EQ(fixture.log->events(),
              (std::vector<std::string>{"bridge registered", "logs started", "main", "logs closed", "closed b",
                                        "closed a", "bridge removed after scheduler closed"}));
}

// With the host binding runtime, the run's dispatch is installed in the
// runtime's bridge before the entry runs and removed when the run has ended.
TEST(ExecutableProgram, TheRunsDispatchIsInTheBridgeExactlyWhileItRuns) {
    // A class space without classes is enough here: it serves as the key under which the bridge's
    // handler is looked up.
    const auto space = std::make_shared<const jvm::ClassSpace>("application", jvm::ClassSpace::bootstrap(),
                                                               std::vector<std::shared_ptr<const jvm::Class>>{});
    const auto runtime = bridge::JvmJarBindingRuntime::closedWorld({}, bridge::LinkedJavaClasses({}, {}),
                                                                   bridge::JavaApplicationLinkage::empty(), space);
    const auto context = ExecutionContext::create({.jarBindingRuntime = runtime});
    bool installed = false;
    const auto program = testing::programOf([&](ExecutionState& state) {
        // Asked from inside the entry and kept in a flag, because after execute the handler is
        // gone.
        installed = runtime->bridge().handler(space.get()) != nullptr && runtime->runLink(state) != nullptr;
    });
    program->execute(context);
    EXPECT_TRUE(installed);
    try {
        // The lookup throws when nothing is installed, so returning at all means the dispatch
        // outlived its run.
        static_cast<void>(runtime->bridge().handler(space.get()));
        ADD_FAILURE() << "still installed";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(failure.message().value_or(""), "Vesk Java application bridge is not installed");
    }
}

TEST(ExecutableProgram, LibraryLogsOfTheRunGoToItsApplicationLog) {
    Fixture fixture;
    const auto program = testing::programOf(
        [&](ExecutionState&) {
            // The logger comes from the process-wide provider and not from the run's state; its
            // line reaches the fixture through the session that the start-up function bound.
            logging::DependencyLogProvider::process().logger("io.micronaut")->info("server on {}", 8080);
        },
        fixture.logStartup());
    program->execute(fixture.context);
    const auto events = fixture.log->events();
    EXPECT_NE(std::find(events.begin(), events.end(), "event server on 8080"), events.end());
    // The binding is process-wide, so one left behind would catch the library logs of later runs.
    EXPECT_EQ(logging::DependencyLogs::bound(), nullptr);
}

TEST(ExecutableProgram, WithoutLogStartupThereIsNoCloseFunctionToCall) {
    Fixture fixture;
    // No start-up function is passed, so no session is bound and neither "logs started" nor "logs
    // closed" may appear.
    testing::programOf([&](ExecutionState&) { fixture.log->add("main"); })->execute(fixture.context);
    EXPECT_EQ(fixture.log->events(),
              (std::vector<std::string>{"bridge registered", "main", "bridge removed after scheduler closed"}));
}

TEST(ExecutableProgram, FailuresWhileClosingJoinTheRunsFailureAsSuppressed) {
    Fixture fixture;
    const auto program = testing::programOf(
        [&](ExecutionState& state) {
            // Three steps fail in this run: the entry, the log close and the close of b.
            fixture.registerResources(state, true);
            throw testing::GuestFailure("boom", "file:///main.vesk", 3, 5);
        },
        fixture.logStartup(true));
    const auto failure = failureOf<testing::GuestFailure>([&] { program->execute(fixture.context); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "boom");
    // Suppressed failures stand in the order in which the closes ran, the log before the
    // resources.
    ASSERT_EQ(failure->suppressed().size(), 2u);
    EXPECT_THROW(std::rethrow_exception(failure->suppressed()[0]), base::StateError);  // the log close
    // The StateError thrown by b arrives as a ResourceCloseException, unlike the one of the log
    // close, which stays as it is.
    EXPECT_THROW(std::rethrow_exception(failure->suppressed()[1]), execution::ResourceCloseException);
    EXPECT_EQ(fixture.log->events().back(), "bridge removed after scheduler closed");
}

// Only the run's state fails to close: the run's failure still leaves, with
// the close failure in it.
TEST(ExecutableProgram, TheRunsFailureStaysPrimaryWhenItsStateFailsToClose) {
    Fixture fixture;
    const auto program = testing::programOf([&](ExecutionState& state) {
        // Without log start-up the failing resource is the only close failure, so exactly one is
        // suppressed.
        fixture.registerResources(state, true);
        throw testing::GuestFailure("boom", "file:///main.vesk", 3, 5);
    });
    const auto failure = failureOf<testing::GuestFailure>([&] { program->execute(fixture.context); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "boom");
    ASSERT_EQ(failure->suppressed().size(), 1u);
    EXPECT_THROW(std::rethrow_exception(failure->suppressed()[0]), execution::ResourceCloseException);
    EXPECT_EQ(fixture.log->events(), (std::vector<std::string>{"bridge registered", "closed b", "closed a",
                                                               "bridge removed after scheduler closed"}));
}

TEST(ExecutableProgram, ACloseFailureAfterASuccessfulRunIsRaisedAfterEveryCloseRan) {
    Fixture fixture;
    const auto program = testing::programOf([&](ExecutionState& state) { fixture.registerResources(state, true); },
                                            fixture.logStartup(true));
    const auto failure = failureOf<base::StateError>([&] { program->execute(fixture.context); });
    ASSERT_TRUE(failure);
    // With no failure of the entry, the first close failure becomes the primary one; the later one
    // of the resources is suppressed in it.
    EXPECT_EQ(failure->message(), "log close failed");
    ASSERT_EQ(failure->suppressed().size(), 1u);
    EXPECT_EQ(fixture.log->events(),
              (std::vector<std::string>{"bridge registered", "logs started", "logs closed", "closed b", "closed a",
                                        "bridge removed after scheduler closed"}));
}

TEST(PreparedTruffleProgram, TranslatesGuestFailuresAndFlushesTheOutput) {
    const auto output = std::make_shared<testing::MemoryWriter>();
    const auto context = ExecutionContext::create({.output = output});
    const auto failure = failureOf<execution::VeskExecutionException>([&] {
        testing::preparedOf([](ExecutionState&) { throw testing::GuestFailure("boom", "file:///m.vesk", 2, 1); })
            ->execute(context);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION);
    // The line comes from the third argument of the GuestFailure, so the translation keeps the
    // guest's position.
    EXPECT_EQ(failure->line(), 2);
    EXPECT_EQ(output->flushes(), 1);
    // A host failure is not translated and leaves with its own type, yet the output is flushed all
    // the same.
    EXPECT_THROW(testing::preparedOf([](ExecutionState&) { throw base::StateError(std::string("host")); })
                     ->execute(context),
                 base::StateError);
    EXPECT_EQ(output->flushes(), 2);
    testing::preparedOf([](ExecutionState&) {})->execute(context);
    // The three runs share one context, and each adds one flush, whether it ended in a guest
    // failure, a host failure or normally.
    EXPECT_EQ(output->flushes(), 3);
}

}  // namespace
}  // namespace vesk::runtime
