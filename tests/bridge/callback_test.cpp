/*
 * Checks the host objects that stand in for guest functions where host code expects a callback
 * interface: which object a function gets, how long it is kept, and how calls, results and
 * failures pass through it. Each CallbackTest opens its own runtime, then passes a function to a
 * bound method such as buttonSetOnAction or calls adapt directly; both ways end in that runtime's
 * callback cache. GuestFunction records the calls and arguments that arrive, which lets a test see
 * the far end. The JavaFunctionShapes test opens no runtime.
 */
#include <gtest/gtest.h>

#include "bridge/callbacks.hpp"
#include "failure_expect.hpp"
#include "host_fixture.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/library.hpp"
#include "jvm/proxy.hpp"

namespace vesk::bridge {
namespace {

using fixture::classes;
using fixture::GuestFunction;
using fixture::ids;
using jvm::Ref;

class CallbackTest : public ::testing::Test {
protected:
    // A callback's parameters travel from the host to the guest, as the result of a bound method
    // does, so each one gets a result conversion. The guest's answer goes the other way through
    // passThrough.
    Ref adapt(const std::shared_ptr<const JavaCallbackType>& type, const Ref& value) {
        std::vector<ResultConversionPtr> adapters;
        for (const auto& parameter : type->parameters()) {
            adapters.push_back(conversions::forResult(parameter));
        }
        return adaptCallback(*runtime->classes(), type, adapters, conversions::passThrough(), true, value);
    }
    // Reads the field on the host button itself, so a test sees the very object that the setter
    // stored.
    Ref actionOf(const Ref& button) { return dynamic_cast<fixture::Button&>(*button).onAction; }
    Ref newButton() {
        return runtime->invoke(ids().buttonNew, {})->as<JarBindingResult::ResourceReference>().value();
    }

    std::shared_ptr<JvmJarBindingRuntime> runtime = fixture::openRuntime();
    const std::shared_ptr<const JavaCallbackType> runnable = std::make_shared<const JavaCallbackType>(
        "java.lang.Runnable", "run", std::vector<BindingTypePtr>{}, JavaPrimitiveType::of(JavaPrimitive::VOID));
    // The parameter is a boxed Integer rather than a primitive int, so a test can pass null to
    // accept as well as a number.
    const std::shared_ptr<const JavaCallbackType> consumer = std::make_shared<const JavaCallbackType>(
        "java.util.function.Consumer", "accept",
        std::vector<BindingTypePtr>{std::make_shared<const JavaBoxedType>("java.lang.Integer", JavaPrimitive::INT)},
        JavaPrimitiveType::of(JavaPrimitive::VOID));
    // Only the address matters. Two GuestFunction objects made with &function count as the same
    // function.
    int function = 0;  // the guest function value's identity
};

TEST_F(CallbackTest, OneHostObjectPerLiveFunctionAndType) {
    // Two separate callback objects with one identity: the second setter call must find the host
    // object made for the first.
    const auto first = std::make_shared<GuestFunction>(&function, nullptr);
    const auto second = std::make_shared<GuestFunction>(&function, nullptr);
    const Ref button = newButton();
    static_cast<void>(runtime->invoke(ids().buttonSetOnAction, {button, first}));
    const Ref action = actionOf(button);
    static_cast<void>(runtime->invoke(ids().buttonSetOnAction, {button, second}));
    EXPECT_EQ(actionOf(button), action);
    // The callback type is part of the key, so the same function as a Consumer is another object.
    EXPECT_NE(adapt(consumer, first), action);
    EXPECT_EQ(action->toString(), "Vesk function as java.lang.Runnable");
    EXPECT_TRUE(action->equals(*action));
    EXPECT_FALSE(action->equals(*button));
    EXPECT_EQ(action->hashCode(), action->identityHash());
    static_cast<void>(runtime->invoke(ids().buttonFire, {button}));
    EXPECT_EQ(first->calls, 1);  // the first callback is the one the cached object holds
}

TEST_F(CallbackTest, EntriesExpireWithTheirHostObject) {
    const auto guest = std::make_shared<GuestFunction>(&function, nullptr);
    CallbackCache& cache = runtime->classes()->callbacks();
    const void* firstAddress = nullptr;
    {
        // The only strong reference lives in this block. The cache counts the entry while it lasts
        // but does not keep the object alive, so the size falls back to 0 at the closing brace.
        const Ref made = adapt(runnable, guest);
        firstAddress = made.get();
        EXPECT_EQ(cache.size(), 1u);
    }
    EXPECT_EQ(cache.size(), 0u);
    const Ref again = adapt(runnable, guest);
    EXPECT_EQ(cache.size(), 1u);
    static_cast<void>(firstAddress);
    // Closing empties the cache, yet the host object itself holds what it needs to reach the guest
    // function, so host code that kept it can go on calling it.
    runtime->close();
    EXPECT_EQ(cache.size(), 0u);
    dynamic_cast<jvm::Runnable&>(*again).run();  // still works after close
    EXPECT_EQ(guest->calls, 1);
}

// Making a host object never runs under the cache's lock; when another maker
// recorded an object for the key meanwhile, that one wins and the key still
// gives one object.
TEST_F(CallbackTest, MakingRunsOutsideTheCacheLockAndTheFirstRecordedWins) {
    // A handler that does nothing, for the proxy that is made too late and must not be the one
    // handed out.
    struct Silent final : jvm::ProxyHandler {
        Ref invoke(jvm::Proxy&, const jvm::Method&, std::span<const Ref>) override { return nullptr; }
    };
    const auto guest = std::make_shared<GuestFunction>(&function, nullptr);
    CallbackCache& cache = runtime->classes()->callbacks();
    Ref recordedMeanwhile;
    // The maker finds the cache empty, and its nested adapt then records an object under the same
    // key. When the maker returns its own proxy, getOrMake finds that entry, drops the proxy and
    // answers the recorded object, so the size is 1 and not 2.
    const auto got = cache.getOrMake(CallbackKey(guest, runnable), [&] {
        EXPECT_EQ(cache.size(), 0u);  // the lock is free: this would wait forever under it
        recordedMeanwhile = adapt(runnable, guest);
        return jvm::makeProxy(jvm::library().runnable, std::make_shared<Silent>());
    });
    EXPECT_EQ(got, recordedMeanwhile);
    EXPECT_EQ(cache.size(), 1u);
}

TEST_F(CallbackTest, HandlerConvertsArgumentsAndResults) {
    const auto guest = std::make_shared<GuestFunction>(&function, jvm::integerOf(5));
    const Ref accept = adapt(consumer, guest);
    dynamic_cast<jvm::Consumer&>(*accept).accept(jvm::integerOf(9));
    ASSERT_EQ(guest->lastArguments.size(), 1u);
    EXPECT_TRUE(*guest->lastArguments[0] == JarBindingResult::Scalar(jvm::integerOf(9)));
    // A null argument becomes the one shared Null instance, so comparing pointers is enough here,
    // while the scalar above is compared by value.
    dynamic_cast<jvm::Consumer&>(*accept).accept(nullptr);
    EXPECT_EQ(guest->lastArguments[0], JarBindingResult::Null::INSTANCE());
    // Calling through Proxy gets round the typed accept, which could not be called with the wrong
    // number of arguments.
    EXPECT_BINDING_FAILURE(static_cast<void>(dynamic_cast<jvm::Proxy&>(*accept).call(jvm::Library::consumerAccept, {})),
                           "VESK-RUNTIME-0008", "Java callback expected 1 arguments but received 0");
    // The message joins the callback's own interface, Consumer, with the name of the method that
    // was called, apply.
    EXPECT_BINDING_FAILURE(
        static_cast<void>(dynamic_cast<jvm::Proxy&>(*accept).call(jvm::Library::functionApply, {})),
        "VESK-RUNTIME-0008", "unexpected Java callback method java.util.function.Consumer.apply");
    EXPECT_BINDING_FAILURE(static_cast<void>(adapt(runnable, fixture::text("f"))), "VESK-RUNTIME-0008",
                           "JAR callback argument is not a Vesk function");
    const auto notInterface = std::make_shared<const JavaCallbackType>(
        "test.ui.Counter", "add", std::vector<BindingTypePtr>{}, JavaPrimitiveType::of(JavaPrimitive::VOID));
    EXPECT_BINDING_FAILURE(static_cast<void>(adapt(notInterface, guest)), "VESK-RUNTIME-0008",
                           "Java callback type is not an interface: test.ui.Counter");
}

TEST_F(CallbackTest, ComparatorResultsAndGuestFailuresReachTheCaller) {
    // The guest answers a Long where compare gives an int, so -4 has to be converted on its way
    // back to the host.
    const auto order = std::make_shared<GuestFunction>(&function, jvm::Long::of(-4));
    EXPECT_TRUE(*runtime->invoke(ids().sorterCompare, {order, jvm::integerOf(1), jvm::integerOf(2)}) ==
                JarBindingResult::Scalar(jvm::integerOf(-4)));
    EXPECT_EQ(order->lastArguments.size(), 2u);
    int other = 0;
    // Each further guest has an identity of its own, which rules out getting a host object already
    // made for another function.
    const auto wrong = std::make_shared<GuestFunction>(&other, fixture::text("no"));
    try {
        static_cast<void>(runtime->invoke(ids().sorterCompare, {wrong, nullptr, nullptr}));
        FAIL();
    } catch (const JarBindingInvocationException& failure) {
        // A result of the wrong type fails inside the host's call and arrives wrapped, with the
        // cause in failure(). The guest's own failure, checked below, reaches the caller as the
        // StateError it was.
        EXPECT_THROW(std::rethrow_exception(failure.failure()), jvm::ClassCastError);
    }
    int third = 0;
    const auto failing = std::make_shared<GuestFunction>(&third, jvm::integerOf(0));
    failing->failure = std::make_exception_ptr(base::StateError(std::string("guest failed")));
    EXPECT_THROW(static_cast<void>(runtime->invoke(ids().sorterCompare, {failing, nullptr, nullptr})),
                 base::StateError);
}

TEST(JavaFunctionShapes, ChooseAndInvokeByShape) {
    // The first argument is the number of parameters and the second says that there is no result:
    // one with a result is a FUNCTION, two without are a BI_CONSUMER, and three have no shape.
    EXPECT_EQ(JavaFunctionShapes::of(1, false), JavaFunctionShape::FUNCTION);
    EXPECT_EQ(JavaFunctionShapes::of(2, true), JavaFunctionShape::BI_CONSUMER);
    EXPECT_EQ(JavaFunctionShapes::of(3, true), std::nullopt);
    EXPECT_EQ(interfaceOf(JavaFunctionShape::SUPPLIER)->binaryName(), "java.util.function.Supplier");
    const Ref args[] = {jvm::integerOf(1), jvm::integerOf(2)};
    try {
        // A consumer takes one argument and gets two. The count is checked before the function is
        // looked at, so the null does not matter here.
        static_cast<void>(JavaFunctionShapes::invoke(JavaFunctionShape::CONSUMER, nullptr, args));
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_EQ(failure.message(), "Java function argument count does not match");
    }
    // No arguments is the right count for an ACTION, so this call gets as far as the cast, which a
    // string fails.
    EXPECT_THROW(static_cast<void>(JavaFunctionShapes::invoke(JavaFunctionShape::ACTION, fixture::text("x"), {})),
                 jvm::ClassCastError);
}

// A long-running agent passes and drops host objects and guest functions on
// every call; nothing the runtime keeps may grow with them.
TEST_F(CallbackTest, AMillionCallsLeaveTheMapsAtTheirStartingSize) {
    CallbackCache& cache = runtime->classes()->callbacks();
    const std::size_t start = cache.size();
    for (int i = 0; i < 1'000'000; ++i) {
        const Ref button = newButton();
        const auto guest = std::make_shared<GuestFunction>(nullptr, nullptr);
        static_cast<void>(runtime->invoke(ids().buttonSetOnAction, {button, guest}));
        // The button holds the host object until the end of the pass, so there is one entry more
        // than at the start. All are released before the next pass, and ASSERT ends the test at
        // the first mismatch instead of reporting up to a million.
        ASSERT_EQ(cache.size(), start + 1);
    }
    EXPECT_EQ(cache.size(), start);
}

}  // namespace
}  // namespace vesk::bridge
