/*
 * Checks the host object model: classes and the spaces that load them, boxed values, enum
 * constants, arrays, throwables, proxies, weak maps and threads. Classes are made on the spot with
 * Class::make and handed to a ClassSpace where a test loads them by name. Many checks compare
 * pointers rather than contents, because sharing one object per class, small box or constant is
 * itself part of the behaviour. Others compare exact failure messages or let an object die first
 * to see who keeps what alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "jvm/boxes.hpp"
#include "jvm/class_space.hpp"
#include "jvm/enum_constant.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_array.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/identity_map.hpp"
#include "jvm/library.hpp"
#include "jvm/proxy.hpp"
#include "jvm/thread.hpp"
#include "jvm/throwable.hpp"

namespace vesk::jvm {
namespace {

// The superclass defaults to the root object class and the interface list to empty, so a plain
// class needs only a name.
std::shared_ptr<const Class> classOf(std::string name, std::shared_ptr<const Class> superclass = library().object,
                                     std::vector<std::shared_ptr<const Class>> interfaces = {}) {
    return Class::make({.binaryName = std::move(name), .superclass = std::move(superclass),
                        .interfaces = std::move(interfaces)},
                       library().classClass);
}

TEST(HostClass, DescriptorsAndTypeNames) {
    const auto space = ClassSpace::bootstrap();
    // Loading names keep their dots while descriptors use slashes. A plain class gains "L" and ";"
    // in its descriptor, whereas array names carry them already. The type name turns each leading
    // bracket into a trailing pair: "[[I" reads "int[][]".
    const struct {
        std::string_view loadingName;
        std::string_view descriptor;
        std::string_view typeName;
    } cases[] = {
        {"java.lang.String", "Ljava/lang/String;", "java.lang.String"},
        {"[I", "[I", "int[]"},
        {"[[I", "[[I", "int[][]"},
        {"[Ljava.lang.String;", "[Ljava/lang/String;", "java.lang.String[]"},
        {"[[Ljava.lang.Object;", "[[Ljava/lang/Object;", "java.lang.Object[][]"},
    };
    for (const auto& row : cases) {
        const auto type = space->load(row.loadingName);
        EXPECT_EQ(type->binaryName(), row.loadingName);
        EXPECT_EQ(type->descriptor(), row.descriptor);
        EXPECT_EQ(type->typeName(), row.typeName);
    }
    EXPECT_EQ(library().primitive('I')->descriptor(), "I");
    // There is no array of void. find() answers null for an unknown name, where load() throws
    // ClassNotFoundError.
    EXPECT_EQ(space->find("[V"), nullptr);
    EXPECT_EQ(space->find("int"), nullptr);  // primitives are not found by name
}

TEST(HostClass, InstanceTestFollowsSupertypesAndArrays) {
    const auto listener = Class::make({.binaryName = "test.Listener", .kind = ClassKind::INTERFACE},
                                      library().classClass);
    // Only the base names the interface; the derived class has to reach it through its superclass.
    const auto base = classOf("test.Base", library().object, {listener});
    const auto derived = classOf("test.Base$Derived", base);
    EXPECT_TRUE(listener->isAssignableFrom(*derived));
    EXPECT_TRUE(library().object->isAssignableFrom(*derived));
    EXPECT_FALSE(derived->isAssignableFrom(*base));
    const ClassSpace space("app", ClassSpace::bootstrap(), {listener, base, derived});
    // Arrays follow their element classes: an array of the derived class is also an array of the
    // base.
    EXPECT_TRUE(space.arrayOf(base)->isAssignableFrom(*space.arrayOf(derived)));
    EXPECT_TRUE(library().object->isAssignableFrom(*space.arrayOf(base)));
    // The elements of int[] are primitives, not objects, so it is no Object[].
    EXPECT_FALSE(space.load("[Ljava.lang.Object;")->isAssignableFrom(*space.load("[I")));
}

TEST(ClassSpace, AsksItsParentFirstAndSharesArraysOfParentClasses) {
    // Has the same name as a class of the parent space, which must win: the load below returns the
    // library's string class and not this one.
    const auto shadow = classOf("java.lang.String");
    const auto mine = classOf("test.Mine");
    const auto app = std::make_shared<const ClassSpace>("app", ClassSpace::bootstrap(),
                                                        std::vector{shadow, mine});
    EXPECT_EQ(app->load("java.lang.String"), library().string);
    EXPECT_EQ(app->load("test.Mine"), mine);
    // The same pointer from both spaces: an array class belongs to the space of its element class,
    // so the child makes no second one.
    EXPECT_EQ(app->load("[Ljava.lang.String;"), ClassSpace::bootstrap()->load("[Ljava.lang.String;"));
    EXPECT_EQ(app->load("[Ltest.Mine;"), app->load("[Ltest.Mine;"));
    // Loading the array through the child must not make it visible in the parent.
    EXPECT_EQ(ClassSpace::bootstrap()->find("[Ltest.Mine;"), nullptr);
    try {
        static_cast<void>(app->load("test.Missing"));
        FAIL();
    } catch (const ClassNotFoundError& failure) {
        EXPECT_EQ(failure.message(), "test.Missing");
    }
}

TEST(ClassSpace, ContextSpaceIsSetAndRestoredPerThread) {
    const auto app = std::make_shared<const ClassSpace>("app", ClassSpace::bootstrap(),
                                                        std::vector<std::shared_ptr<const Class>>{});
    EXPECT_EQ(ContextClassSpace::current(), nullptr);
    {
        // The context space lasts as long as this object and goes back to the former value, here
        // null, at the closing brace.
        const ContextClassSpace::Scope scope(app);
        EXPECT_EQ(ContextClassSpace::current(), app);
        // Starts as the app space, so a null afterwards proves that the other thread ran and found
        // no context of its own.
        std::shared_ptr<const ClassSpace> seen = app;
        HostThread other("other", [&seen] { seen = ContextClassSpace::current(); });
        // The thread writes seen through a reference, so it must be over before seen is read.
        other.join();
        EXPECT_EQ(seen, nullptr);
    }
    EXPECT_EQ(ContextClassSpace::current(), nullptr);
}

TEST(Boxes, NarrowingFollowsTheHostRules) {
    // Integer narrowing keeps the low 32 bits: 0x100000005 leaves 5, and 4294967295 has all 32
    // set, which reads as -1.
    EXPECT_EQ(Long::of(INT64_C(0x100000005))->intValue(), 5);
    EXPECT_EQ(Long::of(INT64_C(4294967295))->intValue(), -1);
    // Floating values are cut towards zero instead. Those out of range stop at the nearest limit,
    // and NaN becomes 0.
    EXPECT_EQ(Double::of(-2.9)->intValue(), -2);
    EXPECT_EQ(Double::of(1e300)->intValue(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Double::of(-1e300)->longValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Double::of(std::nan(""))->intValue(), 0);
    EXPECT_EQ(Float::of(std::numeric_limits<float>::infinity())->longValue(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Short::of(-7)->longValue(), -7);
}

TEST(Boxes, SmallIntegersAndBooleansAreShared) {
    // Pointer equality: values from -128 to 127 come from a shared cache, while 128 gives a new
    // object on each call and is equal by equals() only.
    EXPECT_EQ(integerOf(127), integerOf(127));
    EXPECT_EQ(integerOf(-128), integerOf(-128));
    EXPECT_NE(integerOf(128), integerOf(128));
    EXPECT_TRUE(integerOf(128)->equals(*integerOf(128)));
    // Boxes of different classes are unequal even when they hold the same number.
    EXPECT_FALSE(integerOf(1)->equals(*Long::of(1)));
    EXPECT_EQ(Boolean::of(true), Boolean::of(true));
    EXPECT_EQ(Double::of(100.0)->toString(), "100.0");
    // The hash is the high half xor the low half: bit 40 is bit 8 of the high half, so 256 xor 0.
    EXPECT_EQ(Long::of(INT64_C(1) << 40)->hashCode(), 256);
    // Each step multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105.
    EXPECT_EQ(String::of("ab")->hashCode(), 3105);
    EXPECT_EQ(integerOf(3)->hostClass().binaryName(), "java.lang.Integer");
}

TEST(EnumConstants, AreFoundByNameAndKeepTheirClassAlive) {
    // Outlives the block that holds the class, so after the closing brace the constant alone must
    // keep its class alive for declaringEnum().
    Ref july;
    {
        const auto month = Class::make({.binaryName = "java.time.Month", .superclass = library().enumBase,
                                        .enumConstants = {"JUNE", "JULY"}},
                                       library().classClass);
        EXPECT_TRUE(month->isEnum());
        july = month->enumConstant("JULY");
        EXPECT_EQ(july, month->enumConstant("JULY"));
        try {
            static_cast<void>(month->enumConstant("MAY"));
            FAIL();
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(failure.message(), "No enum constant java.time.Month.MAY");
        }
    }
    const auto& constant = dynamic_cast<const EnumConstant&>(*july);
    EXPECT_EQ(constant.ordinal(), 1);
    EXPECT_EQ(constant.declaringEnum().binaryName(), "java.time.Month");
}

TEST(Arrays, CheckIndexStoreAndLength) {
    const auto strings = ClassSpace::bootstrap()->load("[Ljava.lang.String;");
    // Takes the array class, not the element class. Slots that were not set read as null.
    Array array(strings, 2);
    array.set(0, String::of("a"));
    EXPECT_EQ(array.get(1), nullptr);
    // The element class is checked on each store, so an Integer cannot enter a String array.
    EXPECT_THROW(array.set(1, integerOf(1)), ArrayStoreError);
    try {
        static_cast<void>(array.get(2));
        FAIL();
    } catch (const base::IndexError& failure) {
        EXPECT_EQ(failure.message(), "Index 2 out of bounds for length 2");
    }
    try {
        Array negative(strings, -1);
        FAIL();
    } catch (const NegativeArraySizeError& failure) {
        EXPECT_EQ(failure.message(), "-1");
    }
}

TEST(Throwables, CarryMessageAndCause) {
    const auto cause = std::make_shared<const Throwable>(library().runtimeException, "inner");
    // Without a message the text is just the class name, with no colon after it.
    const auto outer = std::make_shared<const Throwable>(library().exception, std::nullopt, cause);
    const auto failure = std::make_exception_ptr(HostFailure(outer));
    EXPECT_EQ(failureText(failure), "java.lang.Exception");
    try {
        std::rethrow_exception(failure);
    } catch (const HostFailure& thrown) {
        EXPECT_EQ(failureText(thrown.cause()), "java.lang.RuntimeException: inner");
    }
    // Failures that do not come from the host are named too, with a dotted name built like a host
    // class name.
    EXPECT_EQ(failureText(std::make_exception_ptr(base::StateError("x"))), "vesk.base.StateError: x");
}

// Remembers the last method and argument count. It answers compare with an Integer and everything
// else with a String, which is deliberately wrong for methods that return a number.
class Recorder final : public ProxyHandler {
public:
    Ref invoke(Proxy&, const Method& method, std::span<const Ref> args) override {
        // Keeps the address, which the test compares with the library's own Method objects; a
        // proxy that passed a temporary copy would leave it dangling.
        last = &method;
        count = args.size();
        return method.name() == "compare" ? Ref(integerOf(-3)) : Ref(String::of("text"));
    }
    const Method* last = nullptr;
    std::size_t count = 0;
};

TEST(Proxies, RouteEveryCallToTheHandler) {
    const auto handler = std::make_shared<Recorder>();
    const auto comparator = makeProxy(library().comparator, handler);
    EXPECT_TRUE(library().comparator->isInstance(comparator.get()));
    // The handler's boxed -3 is unboxed to the plain result of compare().
    EXPECT_EQ(dynamic_cast<Comparator&>(*comparator).compare(integerOf(1), integerOf(2)), -3);
    EXPECT_EQ(handler->last, &Library::comparatorCompare);
    EXPECT_EQ(handler->count, 2u);
    EXPECT_EQ(comparator->toString(), "text");
    EXPECT_EQ(handler->last, &Method::rootToString());
    // A result of the wrong class fails as the host's unboxing does.
    const auto runnable = makeProxy(library().runnable, handler);
    // run() returns nothing, so the handler's String is ignored here; hashCode() below needs an
    // Integer and fails on it.
    dynamic_cast<Runnable&>(*runnable).run();
    EXPECT_EQ(handler->last, &Library::runnableRun);
    EXPECT_THROW(static_cast<void>(runnable->hashCode()), ClassCastError);
    // A proxy can be made for interfaces only, and the string class is none.
    EXPECT_THROW(static_cast<void>(makeProxy(library().string, handler)), base::ArgumentError);
}

TEST(WeakIdentityMap, DropsAnEntryWhenItsKeyDies) {
    WeakIdentityMap<int> map;
    const Ref kept = String::of("kept");
    map.put(*kept, 1);
    // Each round's key dies at the end of the round, and a new key may get the address of a dead
    // one. The size must stay 2, the kept key plus the current one, and the second put replaces
    // the first.
    for (int i = 0; i < 1000; ++i) {
        const Ref dropped = String::of("dropped");
        map.put(*dropped, i);
        map.put(*dropped, i + 1);
        // ASSERT stops at the first wrong size instead of reporting up to a thousand.
        ASSERT_EQ(map.size(), 2u);
    }
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.get(*kept), 1);
    EXPECT_TRUE(map.remove(*kept));
    EXPECT_EQ(map.get(*kept), std::nullopt);
}

TEST(HostThread, IsNamedAndInterruptible) {
    // Both results are read after join(), which also makes the plain string below fit for use from
    // two threads.
    std::atomic<bool> interrupted{false};
    std::string name;
    HostThread thread("vesk-java-binding", [&] {
        name = HostThread::currentName();
        try {
            // Far longer than the test should take: the interrupt must cut the sleep short, or
            // interrupted stays false.
            execution::ThreadInterrupt::current()->sleepFor(std::chrono::seconds(30));
        } catch (const execution::InterruptedError&) {
            interrupted = true;
        }
    });
    // May arrive before the thread reaches its sleep; the test relies on the interrupt staying
    // pending until then.
    thread.interrupt();
    thread.join();
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(name, "vesk-java-binding");
    // The body caught the interruption itself, so nothing escaped to be kept as the thread's
    // failure.
    EXPECT_EQ(thread.failure(), nullptr);
}

}  // namespace
}  // namespace vesk::jvm
