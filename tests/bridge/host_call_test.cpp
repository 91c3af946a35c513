// Host calls made by a run: the thread they run on, the run's lock while they
// run, callbacks from the call's thread, failures, and the application bridge.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge/binding_failures.hpp"
#include "bridge/call_logs.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "bridge/java_application_bridge.hpp"
#include "bridge/java_application_dispatch.hpp"
#include "bridge/java_direct_call.hpp"
#include "bridge/java_value_adapter.hpp"
#include "execution/thread_interrupt.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/thread.hpp"
#include "logging/dependency_logs.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/values/scoped_resource.hpp"
#include "truffle/values/string_value.hpp"
#include "failure_expect.hpp"
#include "jvm/library.hpp"
#include "run_fixture.hpp"

namespace vesk::bridge {
namespace {

using testhost::TestRun;

// Rethrowing is the portable way to read an exception_ptr. The pointer must not be null, and a
// thrown value that does not derive from std::exception escapes to the caller.
std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return base::messageOf(caught);
    }
}

std::string textOf(const ResultPtr& result) {
    return result->as<JarBindingResult::Scalar>().value()->toString();
}

}  // namespace

// Goes straight to invokeJar, so the test gets the raw ResultPtr and the bridge's own exceptions.
// Tests of call nodes build an IntrinsicCall instead and see guest values and guest exceptions.
ResultPtr testhost::TestRun::call(const std::string& name, const std::string& descriptor,
                                  const std::vector<jvm::Ref>& arguments) {
    return invokeJar(runtime, true, *state, callId(name, descriptor), arguments);
}

TEST(HostCalls, RunOnTheirOwnNamedThreadWhileTheCallerLendsTheLock) {
    TestRun run;
    EXPECT_EQ(textOf(run.call("threadName", "()Ljava/lang/String;")), "vesk-java-binding");
    EXPECT_EQ(textOf(run.call("twice", "(I)I", {jvm::integerOf(21)})), "42");
    EXPECT_TRUE(run.state->callbacks().heldByCurrentThread());  // taken back after the call
    // A count of 1 shows that each lending of the lock was matched by one retake; a leaked hold
    // would read 2 or more.
    EXPECT_EQ(run.state->callbacks().holdCount(), 1);
}

// Library records of a host call go where the calling thread's go; once the
// caller stopped waiting, nothing reaches its destination any more.
TEST(HostCalls, LogWhereTheirCallerLogs) {
    // Accepts every level, so a refusal seen in this test comes from CallLogs and not from here.
    // Each record carries the name of the thread that writes it, which shows that the destination
    // set on the test's thread was carried over to the call's thread.
    struct Recorded final : logging::DependencyLogs::Destination {
        [[nodiscard]] bool enabled(logging::LogLevel) const override { return true; }
        void write(logging::LogLevel, std::string_view logger, std::string_view message,
                   const std::exception_ptr&) override {
            records.push_back(std::string(logger) + ": " + std::string(message) + " on " +
                              jvm::HostThread::currentName());
        }
        std::vector<std::string> records;
    } recorded;
    TestRun run;
    logging::DependencyLogs::within(recorded, [&] {
        static_cast<void>(run.call("note", "(Ljava/lang/String;)V", {jvm::String::of("hello")}));
    });
    EXPECT_EQ(recorded.records, std::vector<std::string>{"test.host: hello on vesk-java-binding"});

    // Tests the detached state directly, without an interrupted call. After detach, INFO is off
    // although the destination itself still accepts it, while WARN stays enabled.
    CallLogs logs(&recorded);
    logs.detach();
    EXPECT_FALSE(logs.enabled(logging::LogLevel::INFO));
    EXPECT_TRUE(logs.enabled(logging::LogLevel::WARN));
    logs.write(logging::LogLevel::INFO, "test.host", "late", nullptr);
    EXPECT_EQ(recorded.records.size(), 1U);
}

// Guest code that a host thread runs through the scheduler, or the owner
// inside one of its own host calls, is a borrowed execution: no new thread.
TEST(HostCalls, InsideABorrowedExecutionStayOnTheCallingThread) {
    TestRun run;
    auto& callbacks = run.state->callbacks();
    // hostCall lends the lock and invoke takes it again on the same thread, which makes the inner
    // part a borrowed execution. Without that pair, the call would run on the named call thread,
    // as in the first test.
    const std::string nested = callbacks.hostCall(
        [&] { return callbacks.invoke([&] { return textOf(run.call("threadName", "()Ljava/lang/String;")); }); });
    EXPECT_EQ(nested, "");  // the test's own thread, which no HostThread runs
    std::string onHostThread;
    {
        jvm::HostThread host("ui-thread", [&] {
            onHostThread = callbacks.invoke([&] { return textOf(run.call("threadName", "()Ljava/lang/String;")); });
        });
        // The join has to sit inside hostCall. The host thread's invoke needs the run's lock, so
        // an owner that joined while holding it would wait for a thread that waits for the owner.
        callbacks.hostCall([&] { host.join(); });
    }
    EXPECT_EQ(onHostThread, "ui-thread");
}

// A call node links its call at its first call and keeps it while its runtime
// links it: a second runtime's calls through the node look their id up, and a
// closed runtime's call fails as the lookup does.
TEST(HostCalls, ACallNodeKeepsItsLinkedCallOnlyWhileItsRuntimeLinksIt) {
    using truffle::RuntimeValues::Value;
    truffle::IntrinsicRegistry registry;
    registerHostCallIntrinsics(registry);
    // forSite gives this call site a node of its own, so the link it keeps does not live in the
    // operation that find returns. The assertion below checks that the two differ.
    const truffle::IntrinsicOperationPtr node = registry.forSite(abi::IntrinsicId::JAR_INVOKE);
    ASSERT_NE(node, registry.find(abi::IntrinsicId::JAR_INVOKE));
    const std::string id = testhost::callId("twice", "(I)I");
    // Copies the id char by char into UTF-16 units, which gives the same text only for ASCII ids.
    const std::vector<Value> arguments{truffle::RuntimeValues::string(std::u16string(id.begin(), id.end())),
                                       Value::ofInteger(21)};
    // Runs the one node for the given run. The state passed in the call selects the runtime, and
    // the hostCall and invoke pair makes the execution a borrowed one on the test's thread.
    const auto twice = [&](testhost::TestRun& run) {
        const Value none;
        const truffle::IntrinsicCall call{none,   arguments, nullptr, &run.state->context(), nullptr, nullptr,
                                          run.state.get()};
        auto& callbacks = run.state->callbacks();
        return callbacks.hostCall([&] { return callbacks.invoke([&] { return node->execute(call); }); });
    };
    testhost::TestRun first;
    testhost::TestRun second;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(twice(first).asInteger(), 42);
        EXPECT_EQ(twice(second).asInteger(), 42);
    }
    first.runtime->close();
    // The node already holds a linked call for this runtime, so this shows that closing the
    // runtime makes the link unusable. Through a node the failure arrives as a guest exception,
    // and its text names the id.
    try {
        static_cast<void>(twice(first));
        ADD_FAILURE() << "a closed runtime's call ran";
    } catch (const truffle::VeskGuestException& failure) {
        EXPECT_EQ(base::messageOf(failure), "unknown JAR binding call " + id);
    }
    EXPECT_EQ(twice(second).asInteger(), 42);
}

// A member linked to run inline keeps the run's lock through a call node's
// call; any other member lends it out, also inside a borrowed execution.
TEST(HostCalls, OnlyAMemberThatRunsInlineKeepsTheRunsLock) {
    using truffle::RuntimeValues::Value;
    truffle::IntrinsicRegistry registry;
    registerHostCallIntrinsics(registry);
    testhost::TestRun run;
    auto& callbacks = run.state->callbacks();
    for (const auto& [member, keepsLock] : {std::pair{"inlineProbe", true}, std::pair{"probe", false}}) {
        SCOPED_TRACE(member);
        // A new node in each round, so that the first execute links this round's member and not
        // the one before.
        const truffle::IntrinsicOperationPtr node = registry.forSite(abi::IntrinsicId::JAR_INVOKE_VOID);
        const std::string id = testhost::callId(member, "()V");
        const std::vector<Value> arguments{truffle::RuntimeValues::string(std::u16string(id.begin(), id.end()))};
        const Value none;
        const truffle::IntrinsicCall call{none,   arguments, nullptr, &run.state->context(), nullptr, nullptr,
                                          run.state.get()};
        std::vector<bool> held;
        run.host->probed = [&] { held.push_back(callbacks.heldByCurrentThread()); };
        callbacks.hostCall([&] {
            callbacks.invoke([&] {
                static_cast<void>(node->execute(call));  // links the call
                static_cast<void>(node->execute(call));  // through the linked call
            });
        });
        // The inline member gives {true, true} and the other {false, false}. The length of 2 also
        // proves that the member ran both on the linking call and on the linked one.
        EXPECT_EQ(held, std::vector<bool>(2, keepsLock));
    }
}

// A guest function called back by host code on the call's thread takes the
// run's lock there, while the owner waits.
TEST(HostCalls, ACallbackFromTheCallsThreadTakesTheRunLock) {
    class Recording final : public JarBindingCallback {
    public:
        explicit Recording(execution::ExecutionState& state) : state_(state) {}
        jvm::Ref invoke(const std::vector<ResultPtr>&) override {
            return state_.callbacks().invoke([&]() -> jvm::Ref {
                held = state_.callbacks().heldByCurrentThread();
                borrowed = state_.callbacks().isBorrowedExecution();
                thread = jvm::HostThread::currentName();
                return nullptr;
            });
        }
        [[nodiscard]] const void* functionIdentity() const noexcept override { return this; }
        bool held = false;
        bool borrowed = false;
        std::string thread;

    private:
        execution::ExecutionState& state_;
    };
    TestRun run;
    const auto callback = std::make_shared<Recording>(*run.state);
    EXPECT_EQ(run.call("callBack", "(Ljava/lang/Runnable;)V", {callback})->kind(), JarBindingResult::Kind::VOID);
    EXPECT_TRUE(callback->held);
    EXPECT_TRUE(callback->borrowed);
    EXPECT_EQ(callback->thread, "vesk-java-binding");
}

TEST(HostCalls, AHostFailureComesBackAsTheInvocationFailure) {
    TestRun run;
    try {
        static_cast<void>(run.call("boom", "()V"));
        FAIL() << "no failure";
    } catch (const JarBindingInvocationException& failure) {
        EXPECT_EQ(failure.message().value_or(""), "JAR binding call failed: test.host.Calc.boom()V");
        EXPECT_EQ(messageOf(failure.failure()), "boom");
    }
    // The lock must be back on the failure path as well; otherwise the code after a caught failure
    // would go on without holding it.
    EXPECT_TRUE(run.state->callbacks().heldByCurrentThread());
}

// The caller stops waiting when interrupted; the call's late result is a
// started server, which is closed rather than dropped.
TEST(HostCalls, AnInterruptedWaitClosesTheLateClosableResult) {
    TestRun run;
    // Taken on the test's thread before the interrupter starts, because current() refers to the
    // thread that asks for it.
    const auto caller = execution::ThreadInterrupt::current();
    std::thread interrupter([&] {
        // Waits until the host method has been entered, so that the interrupt meets a call under
        // way whose result is still to come.
        ASSERT_TRUE(testhost::eventually([&] { return run.host->entered.load(); }));
        caller->interrupt();
    });
    try {
        static_cast<void>(run.call("openServer", "()Ltest/host/Server;"));
        ADD_FAILURE() << "no failure";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(failure.message().value_or(""), "Vesk callback wait was interrupted");
    }
    interrupter.join();
    // Reading the flag through clear also resets it, so that it does not disturb later waits on
    // this thread.
    EXPECT_TRUE(caller->clear());  // the wait set the flag again
    // openServer is held back until the release below, so nothing can have been closed yet. This
    // ties the later close to the late result.
    EXPECT_EQ(run.host->closedServers, 0);
    run.host->release();
    // Polls, since the close happens after the release with nobody left waiting for the call.
    EXPECT_TRUE(testhost::eventually([&] { return run.host->closedServers == 1; }));
}

TEST(HostCalls, CallbacksOfAClosedRunFail) {
    TestRun run;
    // The link is taken while the run is open and kept past its end. enter returns what its body
    // returns; once the run has ended it throws, whereas tryEnter reports the same state by
    // returning false.
    const RunLinkPtr link = run.runtime->runLink(*run.state);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->enter([](execution::ExecutionState&) { return 7; }), 7);
    run.end();
    try {
        link->enter([](execution::ExecutionState&) { return 7; });
        ADD_FAILURE() << "no failure";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(failure.message().value_or(""), "Vesk execution is closed");
    }
    EXPECT_FALSE(link->tryEnter([](execution::ExecutionState&) {}));
}

// ---- the application bridge

namespace {

// A handler that ignores its arguments. Only invokeHost gives a telling answer: it counts its
// calls and returns the count, so a result of 1 points to a fresh handler called for the first
// time.
class NoHandler final : public JavaApplicationBridge::Handler {
public:
    void allocate(const std::string&, const jvm::Ref&) override {}
    void construct(const std::string&, std::span<const jvm::Ref>, const jvm::Ref&) override {}
    jvm::Ref invoke(const std::string&, const jvm::Ref&, std::span<const jvm::Ref>) override { return nullptr; }
    truffle::RuntimeValues::Value invokeHost(const std::string&, const jvm::Ref&,
                                             std::span<const truffle::RuntimeValues::Value>,
                                             truffle::RuntimeValues::RuntimeType,
                                             std::span<const truffle::RuntimeValues::Value>) override {
        return truffle::RuntimeValues::Value::ofInteger(++calls);
    }
    truffle::RuntimeValues::Value fromJava(const jvm::Ref&) override { return {}; }
    jvm::Ref toJava(const truffle::RuntimeValues::Value&) override { return nullptr; }
    void writeField(const jvm::Ref&, const std::string&, const truffle::RuntimeValues::Value&) override {}
    int calls = 0;
};

// Gives a class space with no classes of its own. Each call creates another object, and the tests
// look handlers up by its address.
std::shared_ptr<const jvm::ClassSpace> space(const char* name) {
    return std::make_shared<const jvm::ClassSpace>(name, jvm::ClassSpace::bootstrap(),
                                                   std::vector<std::shared_ptr<const jvm::Class>>{});
}

// Turns a StateError into its message so that one line can check it. Another exception type passes
// through and fails the test, and a normal return gives "no failure", which matches none of the
// expected messages.
std::string stateFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const base::StateError& failure) {
        return failure.message().value_or("");
    }
    return "no failure";
}

}  // namespace

TEST(ApplicationBridge, RegistersOneLiveHandlerPerClassSpace) {
    JavaApplicationBridge bridge;
    const auto first = space("first");
    const auto second = space("second");
    EXPECT_EQ(stateFailure([&] { static_cast<void>(bridge.handler(first.get())); }),
              "Vesk Java application bridge is not installed");
    const auto handler = std::make_shared<NoHandler>();
    auto closer = bridge.registerHandler(std::vector{first, second, first}, handler);  // the duplicate once
    EXPECT_EQ(bridge.handler(second.get()), handler);
    EXPECT_EQ(stateFailure([&] { static_cast<void>(bridge.registerHandler(first, handler)); }),
              "Vesk Java application bridge is already installed");
    closer->close();
    closer->close();  // harmless
    EXPECT_EQ(stateFailure([&] { static_cast<void>(bridge.handler(first.get())); }),
              "Vesk Java application bridge is not installed");
}

TEST(ApplicationBridge, AFailedRegistrationOfSeveralLeavesNoneRegistered) {
    JavaApplicationBridge bridge;
    const auto first = space("first");
    const auto taken = space("taken");
    auto holder = bridge.registerHandler(std::vector{taken}, std::make_shared<NoHandler>());
    // `first` is free and comes before `taken`, so a registration that enters spaces one by one
    // has already reached it when `taken` is refused. The lookup below checks that no entry for it
    // remains.
    EXPECT_EQ(stateFailure([&] {
                  static_cast<void>(bridge.registerHandler(std::vector{first, taken}, std::make_shared<NoHandler>()));
              }),
              "Vesk Java application bridge is already installed");
    EXPECT_EQ(stateFailure([&] { static_cast<void>(bridge.handler(first.get())); }),
              "Vesk Java application bridge is not installed");
}

TEST(ApplicationBridge, ADeadHandlerMakesRoomAndItsLateCloseLeavesTheNewEntry) {
    JavaApplicationBridge bridge;
    const auto loader = space("application");
    auto handler = std::make_shared<NoHandler>();
    JavaApplicationBridge::Registration stale = bridge.registerHandler(loader, handler);
    handler.reset();  // the registry holds it weakly
    const auto next = std::make_shared<NoHandler>();
    // Succeeds without closing the stale registration, because a handler that no longer lives does
    // not occupy the space.
    JavaApplicationBridge::Registration current = bridge.registerHandler(loader, next);
    // Both registrations name the same space, so a close that removed by space alone would take
    // out the entry of `next`.
    stale.close();
    EXPECT_EQ(bridge.handler(loader.get()), next);
    const jvm::Ref receiver = jvm::integerOf(1);
    EXPECT_EQ(bridge.invokeHost(loader.get(), receiver, "key", {}, truffle::RuntimeValues::RuntimeTypes::integerType(), {})
                  .asInteger(),
              1);
    current.close();
}

}  // namespace vesk::bridge

namespace vesk::bridge {

// A closable result is an owned guest resource: the run's scope closes it
// when the run ends, and a close reported by the host marks it closed.
TEST(HostCallValues, ClosableResultsAreResourcesOfTheRun) {
    testhost::TestRun run;
    // The declared type is nullable, while the value made from a real object carries the non-null
    // form. The nullability check below rests on that difference.
    const core::CoreTypePtr serverType =
        truffle::RuntimeValues::RuntimeTypes::builtin("test.Server", {}, core::CoreValueCategory::IDENTITY,
                                                      core::CoreNullability::NULLABLE)
            .shared();
    // openServer waits for this release, so without it the first call would not return.
    run.host->release();
    const ResultPtr opened = run.call("openServer", "()Ltest/host/Server;");
    ASSERT_EQ(opened->kind(), JarBindingResult::Kind::RESOURCE_REFERENCE);
    const auto first = JavaValueAdapter::jarBindingValue(serverType.get(), *opened, *run.state, {});
    ASSERT_EQ(first.kind(), truffle::RuntimeValues::ValueKind::OpaqueResource);
    EXPECT_EQ(first.as<truffle::RuntimeValues::OpaqueResource>().type()->as<core::CoreType::Declared>().nullability(), core::CoreNullability::NON_NULL);
    EXPECT_EQ(JavaValueAdapter::jarArgument(first, nullptr, nullptr), opened->as<JarBindingResult::ResourceReference>().value());

    const auto second = JavaValueAdapter::jarBindingValue(serverType.get(), *run.call("openServer", "()Ltest/host/Server;"),
                                                          *run.state, {});
    // ResourceClosed carries no object; the last argument, `second`, is the resource it refers to.
    // The result is an empty value and the host's counter stays 0, since marking the resource
    // closed does not call the server's own close.
    const auto closedByHost =
        JavaValueAdapter::jarBindingValue(nullptr, *JarBindingResult::ResourceClosed::INSTANCE(), *run.state, second);
    EXPECT_TRUE(closedByHost.isEmpty());
    EXPECT_EQ(run.host->closedServers, 0);
    // A closed resource still reaches its host object, so a later call meets that object's own answer.
    EXPECT_EQ(JavaValueAdapter::jarArgument(second, nullptr, nullptr),
              JavaValueAdapter::jarArgument(second, nullptr, nullptr));
    // Needed beside the comparison above, which two null results would satisfy too.
    EXPECT_NE(JavaValueAdapter::jarArgument(second, nullptr, nullptr), nullptr);

    // A closable result its receiver owns is a borrowed resource: closing it is refused, the run leaves it open.
    const ResultPtr owned = run.call("openServer", "()Ltest/host/Server;");
    const JarBindingResult::BorrowedReference lent(owned->as<JarBindingResult::ResourceReference>().value(),
                                                   "test.host.Server", {});
    const auto borrowed = JavaValueAdapter::jarBindingValue(serverType.get(), lent, *run.state, first);
    ASSERT_EQ(borrowed.kind(), truffle::RuntimeValues::ValueKind::OpaqueResource);
    const auto* handle = dynamic_cast<const truffle::RuntimeValues::ScopedResource*>(
        borrowed.as<truffle::RuntimeValues::OpaqueResource>().resource().get());
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->handle().borrowed());
    EXPECT_EQ(stateFailure([&] { handle->handle().close(); }), "borrowed resource must be closed by its owner");
    run.end();
    EXPECT_EQ(run.host->closedServers, 1);  // the first by the scope; the second by its own code; the lent one stays
}

}  // namespace vesk::bridge

namespace vesk::bridge {

TEST(HostCallValues, ScalarsTakeTheExpectedWidth) {
    namespace RT = truffle::RuntimeValues::RuntimeTypes;
    using truffle::RuntimeValues::Value;
    const auto any = RT::builtin("std.core.Any", {}, core::CoreValueCategory::IDENTITY, core::CoreNullability::NULLABLE);
    struct Case {
        truffle::RuntimeValues::RuntimeType expected;
        jvm::Ref host;
        Value guest;
    };
    // The long 0x1'0000'0005 is 4294967301, or 2^32 + 5, and keeping its low 32 bits leaves 5
    // instead of failing. The rows with `any` name no scalar type, so the host box decides: a
    // Short becomes an integer and a Character a code point.
    const std::vector<Case> cases{
        {RT::longType(), jvm::integerOf(3), Value::ofLong(3)},
        {RT::integerType(), jvm::Long::of(0x1'0000'0005), Value::ofInteger(5)},  // the host's narrowing
        {RT::doubleType(), jvm::integerOf(2), Value::ofDouble(2.0)},
        {RT::codePointType(), std::make_shared<jvm::Character>(u'A'), Value::ofCheckedCodePoint(65)},
        {RT::codePointType(), jvm::integerOf(66), Value::ofCheckedCodePoint(66)},
        {any, jvm::Short::of(7), Value::ofInteger(7)},
        {any, std::make_shared<jvm::Character>(u'C'), Value::ofCheckedCodePoint(67)},
        {RT::booleanType(), jvm::Boolean::of(true), Value::ofBoolean(true)},
    };
    for (const Case& test : cases) {
        const Value got = JavaValueAdapter::scalarValue(&test.expected.type(), test.host);
        // The kind is compared on its own because the text cannot tell a long 3 from an integer 3.
        EXPECT_EQ(got.kind(), test.guest.kind()) << test.host->toString();
        EXPECT_EQ(JavaValueAdapter::jarArgument(got, nullptr, nullptr)->toString(),
                  JavaValueAdapter::jarArgument(test.guest, nullptr, nullptr)->toString());
    }
    // A null host reference becomes a null guest value even where an integer is expected. A host
    // object of the wrong class is a cast failure and not a binding failure.
    EXPECT_TRUE(JavaValueAdapter::scalarValue(&RT::integerType().type(), nullptr).isNull());
    EXPECT_THROW(static_cast<void>(JavaValueAdapter::scalarValue(&RT::integerType().type(), jvm::String::of("x"))),
                 jvm::ClassCastError);
    // Host values that are no Unicode scalar value never become code points.
    const struct {
        // The rows sit at the edges of the valid ranges: 0xD800 is 55296, the first surrogate,
        // 0xDFFF is 57343, the last one, and 0x110000 is 1114112, one past the highest code point.
        // The last row is refused although no code point type was asked for.
        truffle::RuntimeValues::RuntimeType expected;
        jvm::Ref host;
        const char* message;
    } refused[] = {
        {RT::codePointType(), std::make_shared<jvm::Character>(u'\xD800'),
         "JAR code point result is out of range: 55296"},
        {RT::codePointType(), jvm::integerOf(-1), "JAR code point result is out of range: -1"},
        {RT::codePointType(), jvm::integerOf(0x110000), "JAR code point result is out of range: 1114112"},
        {any, std::make_shared<jvm::Character>(u'\xDFFF'), "JAR code point result is out of range: 57343"},
    };
    for (const auto& row : refused) {
        EXPECT_BINDING_FAILURE(static_cast<void>(JavaValueAdapter::scalarValue(&row.expected.type(), row.host)),
                               "VESK-RUNTIME-0008", row.message);
    }
}

}  // namespace vesk::bridge

namespace vesk::bridge {
namespace {

// An instance of a generated host class.
class Mirrored final : public JavaApplicationInstance {
public:
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *jvm::library().object; }
};

}  // namespace

// Host-backed guest objects: a field write needs the Vesk object. (Host
// methods need the run's program: tests/bridge/dispatch_test.cpp.)
TEST(HostBackedObjects, FieldMirrorsGoThroughTheRunsDispatch) {
    testhost::TestRun run;
    const auto mirrored = std::make_shared<Mirrored>();
    const HostReference receiver(mirrored);
    using truffle::RuntimeValues::Value;
    truffle::HostApplicationCalls& calls = truffle::HostApplicationCalls::of(*run.state);
    // No state has been set on `mirrored` yet, so the write has no guest object to go to.
    EXPECT_EQ(stateFailure([&] { calls.writeField(*run.state, receiver, "count", Value::ofInteger(3)); }),
              "Java application receiver has no Vesk object");
    // Attaches the guest value; from here on fromJava gives this value back for the host object.
    mirrored->state(Value::ofInteger(9));
    EXPECT_EQ(run.runtime->bridge().fromJava(run.runtime->applicationClassLoader().get(), mirrored).asInteger(), 9);
}

}  // namespace vesk::bridge
