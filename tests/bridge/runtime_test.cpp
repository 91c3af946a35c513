/*
 * Calls host members by id through the JAR binding runtime and checks what happens along the way:
 * the lookup, the argument count, the conversion of arguments, the member itself and the kind of
 * result it gives. Objects returned by one call serve as receivers of later ones, so many tests
 * begin with a constructor call. A call refused before its member runs ends in a coded binding
 * failure, while a failure in the adapter or the member becomes an invocation exception that names
 * the member. The last tests are about closing: what a closed runtime refuses, what a call in
 * progress keeps, and how failing resources are reported.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "failure_expect.hpp"
#include "host_fixture.hpp"
#include "bridge/java_direct_call.hpp"
#include "jvm/boxes.hpp"
#include "jvm/enum_constant.hpp"

namespace vesk::bridge {
namespace {

using fixture::classes;
using fixture::ids;
using fixture::nominal;
using jvm::Ref;

// The test framework builds a new fixture object for each test, so openRuntime is called anew each
// time and a test may close its runtime. The fixture's classes are shared by the whole process.
class RuntimeTest : public ::testing::Test {
protected:
    ResultPtr call(const std::string& id, std::vector<Ref> arguments) { return runtime->invoke(id, arguments); }
    Ref make(const std::string& id, std::vector<Ref> arguments = {}) {
        const auto result = call(id, std::move(arguments));
        return isObjectReference(*result) ? result->as<JarBindingResult::ResourceReference>().value() : nullptr;
    }

    std::shared_ptr<JvmJarBindingRuntime> runtime = fixture::openRuntime();
};

// The object of any of the three object-reference results.
Ref objectOf(const ResultPtr& result) {
    // Scalars, Null, Void and the other kinds give null. A test that passes the outcome on as a
    // receiver thus relies on the call having returned an object.
    switch (result->kind()) {
        case JarBindingResult::Kind::REFERENCE: return result->as<JarBindingResult::Reference>().value();
        case JarBindingResult::Kind::BORROWED_REFERENCE: return result->as<JarBindingResult::BorrowedReference>().value();
        case JarBindingResult::Kind::RESOURCE_REFERENCE: return result->as<JarBindingResult::ResourceReference>().value();
        default: return nullptr;
    }
}

// Nothing here reaches a member. A missing id is reported as the text null, and closesResource
// words its failure differently from invoke, so the two messages are checked separately.
TEST_F(RuntimeTest, UnknownIdsAndWrongCountsFailBeforeTheCall) {
    EXPECT_BINDING_FAILURE(static_cast<void>(call("java-v19:nothing", {})), "VESK-RUNTIME-0008",
                           "unknown JAR binding call java-v19:nothing");
    EXPECT_BINDING_FAILURE(static_cast<void>(runtime->invoke(std::nullopt, {})), "VESK-RUNTIME-0008",
                           "unknown JAR binding call null");
    // The receiver counts as an argument: add takes a counter and a number, and only one value is
    // given.
    EXPECT_BINDING_FAILURE(static_cast<void>(call(ids().counterAdd, {jvm::integerOf(1)})), "VESK-RUNTIME-0008",
                           "JAR binding call expected 2 arguments but received 1");
    EXPECT_BINDING_FAILURE(static_cast<void>(runtime->closesResource(std::string("x"))), "VESK-RUNTIME-0008",
                           "Unknown JAR binding call: x");
    // No class space was set before the calls, and refused calls must not leave one behind on this
    // thread.
    EXPECT_EQ(jvm::ContextClassSpace::current(), nullptr);
}

TEST_F(RuntimeTest, PrimitiveArgumentsFollowTheRangeTable) {
    // Integers are first cut to their low 32 bits and only then tested against the range. So
    // 0x100000005 passes as the byte 5, while 300 is refused and not wrapped to 44. For a char, -1
    // is refused, 65535 is the highest value, and 65.9 loses its fraction to become 65.
    const struct {
        const std::string* id;
        Ref value;
        std::optional<std::int32_t> received;  // none: fails with `message`
        const char* message;
    } rows[] = {
        {&ids().sorterTakeByte, jvm::Long::of(127), 127, ""},
        {&ids().sorterTakeByte, jvm::Long::of(128), std::nullopt, "JAR byte argument is out of range"},
        {&ids().sorterTakeByte, jvm::Long::of(300), std::nullopt, "JAR byte argument is out of range"},
        {&ids().sorterTakeByte, jvm::Long::of(INT64_C(0x100000005)), 5, ""},
        {&ids().sorterTakeChar, jvm::integerOf(-1), std::nullopt, "JAR char argument is out of range"},
        {&ids().sorterTakeChar, jvm::integerOf(65535), 65535, ""},
        {&ids().sorterTakeChar, jvm::Double::of(65.9), 65, ""},
    };
    for (const auto& row : rows) {
        if (row.received) {
            const auto result = call(*row.id, {row.value});
            // The argument is expected back as an int scalar, although the parameter is a byte or
            // a char.
            EXPECT_TRUE(*result == JarBindingResult::Scalar(jvm::integerOf(*row.received))) << result->toString();
        } else {
            EXPECT_BINDING_FAILURE(static_cast<void>(call(*row.id, {row.value})), "VESK-RUNTIME-0008", row.message);
        }
    }
    const Ref counter = objectOf(call(ids().counterNew, {}));
    // An int parameter has no range test, only the cut to 32 bits. The low half of 0x1FFFFFFFF is
    // all ones, which is -1, and a new counter starts at 0, so the sum is -1.
    const auto low = call(ids().counterAdd, {counter, jvm::Long::of(INT64_C(0x1FFFFFFFF))});
    EXPECT_TRUE(*low == JarBindingResult::Scalar(jvm::integerOf(-1)));
    // A text for a number and none for an int reach the adapter, whose failure is the call's.
    for (const Ref& bad : {fixture::text("1.5"), Ref()}) {
        try {
            static_cast<void>(call(ids().counterScale, {bad}));
            // ADD_FAILURE records the miss and goes on to the next bad value, where FAIL would
            // leave the test.
            ADD_FAILURE();
        } catch (const JarBindingInvocationException& failure) {
            EXPECT_EQ(failure.message(), "JAR binding call failed: test.ui.Counter.scale(D)D");
        }
    }
}

// The invocation exception names the member in its message and carries the host's own exception
// with its type intact, so callers can rethrow and inspect it.
TEST_F(RuntimeTest, HostFailuresBecomeInvocationFailures) {
    try {
        static_cast<void>(call(ids().failingBoom, {}));
        FAIL();
    } catch (const JarBindingInvocationException& failure) {
        EXPECT_EQ(failure.message(), "JAR binding call failed: test.ui.Failing.boom()V");
        EXPECT_THROW(std::rethrow_exception(failure.failure()), base::StateError);
        // Comparing exception pointers shows that cause and failure are the same exception object,
        // not two copies.
        EXPECT_EQ(failure.cause(), failure.failure());
    }
}

// Twice: a call that has passed a receiver's class still tests every other.
TEST_F(RuntimeTest, ReceiversAreTestedByClassAndClassSpace) {
    // The same class name from another class space: a value of an older linkage.
    const auto older = jvm::Class::make(
        {.binaryName = "test.ui.Control", .superclass = jvm::library().object}, jvm::library().classClass);
    // The C++ type is the fixture's own Control, but hostClass() returns the older class. Only the
    // identity of that class object can tell this value from a current one.
    const Ref stale = std::make_shared<fixture::Control>(older, "old");
    // A button is a subclass of Control, so it must be accepted where a Control receiver is
    // declared.
    const Ref button = objectOf(call(ids().buttonNew, {}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_BINDING_FAILURE(static_cast<void>(call(ids().controlText, {fixture::text("x")})), "VESK-RUNTIME-0008",
                               "Java argument expected test.ui.Control but received java.lang.String");
        // An equal name with a different class object has its own code, 0009, so a caller can tell
        // an outdated value from one of the wrong class, which gives 0008.
        EXPECT_BINDING_FAILURE(static_cast<void>(call(ids().controlText, {stale})), "VESK-RUNTIME-0009",
                               "MIGRATION_REQUIRED: Java value test.ui.Control belongs to a different linkage "
                               "component than the current test.ui.Control");
        // Comes last in the round on purpose: in the second round both wrong receivers then follow
        // a call that succeeded.
        EXPECT_TRUE(*call(ids().controlText, {button}) == JarBindingResult::Scalar(fixture::text("button")));
    }
}

// The kind of a result depends on both the declared return type and the object returned. A new
// Control is a resource because it is closable, whereas the holder's child, also a Control, is
// only borrowed.
TEST_F(RuntimeTest, ClassifiesResultsByDeclarationAndObject) {
    const auto control = call(ids().controlNew, {fixture::text("x")});
    ASSERT_EQ(control->kind(), JarBindingResult::Kind::RESOURCE_REFERENCE);
    const auto& resource = control->as<JarBindingResult::ResourceReference>();
    EXPECT_EQ(resource.displayName(), "test.ui.Control");
    // Control is linked twice, as a declaration and its companion, and the Node interface it
    // implements adds the third.
    EXPECT_EQ(resource.candidates().size(), 3u);

    const Ref holder = objectOf(call(ids().holderNew, {}));
    const auto child = call(ids().holderChild, {holder});
    EXPECT_EQ(child->kind(), JarBindingResult::Kind::BORROWED_REFERENCE);
    // The borrowed result holds the very object stored in the holder, not a copy or wrapper.
    EXPECT_EQ(objectOf(child), dynamic_cast<fixture::Holder&>(*holder).child);

    // The constant travels as a reference in both directions; the host member sees and returns
    // real enum constants.
    const auto flipped = call(ids().orientationFlip, {hostRef(JarBindingEnumValue::of(nominal("ui.test", "Orientation"), "VERTICAL"))});
    EXPECT_TRUE(*flipped == JarBindingResult::EnumReference(
                                JarBindingEnumValue::of(nominal("ui.test", "Orientation"), "HORIZONTAL")));

    // This member returns whatever it is given and declares only a type variable, so here the
    // object alone decides the kind. The display name still comes from the declaration, hence T.
    const auto closable = call(ids().sorterIdentity, {resource.value()});
    EXPECT_EQ(closable->kind(), JarBindingResult::Kind::RESOURCE_REFERENCE);
    EXPECT_EQ(closable->as<JarBindingResult::ResourceReference>().displayName(), "T");
    EXPECT_EQ(call(ids().sorterIdentity, {hostRef(nominal("ui.test", "Node"))})->kind(),
              JarBindingResult::Kind::CLASS_REFERENCE);
    // A boxed short is widened, so 7 comes back as an int scalar.
    EXPECT_TRUE(*call(ids().sorterIdentity, {jvm::Short::of(7)}) == JarBindingResult::Scalar(jvm::integerOf(7)));
    // Compares pointers, so Null must be the one shared instance; the same holds for the Void
    // check below.
    EXPECT_EQ(call(ids().sorterIdentity, {Ref()}), JarBindingResult::Null::INSTANCE());
    EXPECT_EQ(call(ids().sorterIdentity, {classes().side->enumConstant("LEFT")})->kind(),
              JarBindingResult::Kind::REFERENCE);  // Side is mapped, but without constants
    const auto array = call(ids().stringsNew, {jvm::integerOf(2)});
    EXPECT_EQ(array->as<JarBindingResult::Reference>().displayName(), "java.lang.String[]");
    EXPECT_EQ(call(ids().buttonFire, {objectOf(call(ids().buttonNew, {}))}), JarBindingResult::Void::INSTANCE());
}

TEST_F(RuntimeTest, CloseOfAClosableReceiverClosesTheResource) {
    const Ref control = objectOf(call(ids().controlNew, {fixture::text("x")}));
    // Only asks about the linked call and runs nothing, which is why the counter below still ends
    // at 1.
    EXPECT_TRUE(runtime->closesResource(ids().controlClose));
    EXPECT_FALSE(runtime->closesResource(ids().controlText));
    // The member returns nothing, yet the result is ResourceClosed and not Void, which tells the
    // caller that the receiver is finished.
    EXPECT_EQ(call(ids().controlClose, {control}), JarBindingResult::ResourceClosed::INSTANCE());
    EXPECT_EQ(dynamic_cast<fixture::Control&>(*control).closes, 1);
}

TEST_F(RuntimeTest, SetsTheApplicationSpaceAroundEachCall) {
    const auto other = std::make_shared<const jvm::ClassSpace>("other", jvm::ClassSpace::bootstrap(),
                                                               std::vector<std::shared_ptr<const jvm::Class>>{});
    // Gives this thread a class space other than the application's, so that both switching to the
    // application's space and restoring the caller's can be seen.
    const jvm::ContextClassSpace::Scope scope(other);
    const Ref button = objectOf(call(ids().buttonNew, {}));
    // Has no identity and no answer; it serves only to record which class space was current when
    // the button's action ran inside the fire call.
    const auto spy = std::make_shared<fixture::GuestFunction>(nullptr, nullptr);
    static_cast<void>(call(ids().buttonSetOnAction, {button, spy}));
    static_cast<void>(call(ids().buttonFire, {button}));
    EXPECT_EQ(spy->seenSpace, classes().space);
    // The caller's space is back after the calls, not null and not the application's.
    EXPECT_EQ(jvm::ContextClassSpace::current(), other);
    EXPECT_EQ(runtime->applicationClassLoader(), classes().space);
}

TEST_F(RuntimeTest, ClosedRuntimeFailsEveryOperation) {
    runtime->close();
    // The second close must do nothing and must not throw.
    runtime->close();
    // A closed runtime no longer knows any linked call, so invoke reports a valid id as unknown.
    // The operations below say instead that the runtime is closed.
    EXPECT_BINDING_FAILURE(static_cast<void>(call(ids().counterNew, {})), "VESK-RUNTIME-0008",
                           "unknown JAR binding call " + ids().counterNew);
    const std::function<void()> closedOperations[] = {
        [this] { static_cast<void>(runtime->applicationCalls()); },
        [this] { static_cast<void>(runtime->applicationTypes()); },
        [this] { static_cast<void>(runtime->applicationClassLoader()); },
        [this] { static_cast<void>(runtime->bindsEnum(*nominal("ui.test", "Orientation"))); },
        [this] { static_cast<void>(runtime->closesResource(ids().controlClose)); },
        [this] { static_cast<void>(runtime->referenceResult(jvm::integerOf(1))); },
    };
    for (const auto& operation : closedOperations) {
        EXPECT_BINDING_FAILURE(operation(), "VESK-RUNTIME-0008", "JAR binding runtime is closed");
    }
}

// A call whose caller gave up may still be in its member when the runtime
// closes: the linked call it runs must outlive the runtime's table.
TEST(RuntimeClose, LeavesACallStillInItsMemberTheLinkedCall) {
    // The call sets entered once it is inside the member, and the test sets release to let it go.
    // A promise can be set only once, so the member must run a single time.
    struct Gate {
        std::promise<void> entered, release;
    };
    const auto gate = std::make_shared<Gate>();
    class Blocking final : public JavaDirectCall {
    public:
        explicit Blocking(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
        Ref invoke(const std::vector<Ref>*) const override {
            gate_->entered.set_value();
            gate_->release.get_future().wait();
            return jvm::integerOf(7);
        }

    private:
        std::shared_ptr<Gate> gate_;
    };
    const std::string id = "java-v19:late";
    // Built in a lambda so that its local table and declaration are gone on return. After that the
    // test holds no reference to the linked call, and only the runtime or the running call can
    // keep it alive.
    const auto runtime = [&] {
        const auto declaration = std::make_shared<const JavaBindingCallable>(JavaBindingCallable::Components{
            .owner = "test.ui.Counter",
            .name = "late",
            .descriptor = "()I",
            .kind = JavaCallableKind::STATIC_METHOD,
            .returnType = JavaPrimitiveType::of(JavaPrimitive::INT),
        });
        JvmJarBindingRuntime::LinkedCalls linked;
        linked.calls.emplace(id, std::make_shared<const JvmJarBindingRuntime::LinkedCall>(
                                     declaration, std::vector<ArgumentConversionPtr>{},
                                     conversions::forResult(declaration->returnType()),
                                     std::make_shared<const Blocking>(gate)));
        return JvmJarBindingRuntime::closedWorld(linked, fixture::linkedClasses(), JavaApplicationLinkage::empty(),
                                                 classes().space);
    }();
    // Written by the other thread and read only after join(), which orders the two accesses, so no
    // lock is needed.
    ResultPtr result;
    std::thread late([&] { result = runtime->invoke(id, {}); });
    // Without this wait the close could come before the lookup, and the call would fail as unknown
    // instead of being caught in its member.
    gate->entered.get_future().wait();
    // Has to return while the member is still blocked. If close waited for running calls, the test
    // would hang, since release is set only afterwards.
    runtime->close();
    gate->release.set_value();
    late.join();
    ASSERT_NE(result, nullptr);
    // The result conversion also runs after the close, so the linked call must still be whole at
    // that point and not just its member.
    EXPECT_TRUE(*result == JarBindingResult::Scalar(jvm::integerOf(7)));
}

TEST_F(RuntimeTest, ClosingReportsFailingResources) {
    // Two of these are passed in, so the test can see that the first failure does not stop the
    // second resource from being closed.
    struct Failing final : JavaApplicationResource {
        void close() override { throw base::StateError(std::string("stuck")); }
    };
    auto owned = JvmJarBindingRuntime::closedWorld(fixture::linkedCalls(), fixture::linkedClasses(),
                                                   JavaApplicationLinkage::empty(), classes().space,
                                                   {std::make_shared<Failing>(), std::make_shared<Failing>()});
    try {
        owned->close();
        FAIL();
    } catch (const JarBindingRuntimeException& failure) {
        EXPECT_EQ(failure.message(), "cannot close application resources");
        try {
            std::rethrow_exception(failure.cause());
        } catch (const base::StateError& first) {
            // The first failure is the cause and carries the second as suppressed: two resources,
            // one cause, one suppressed.
            EXPECT_EQ(first.suppressed().size(), 1u);
        }
    }
}

}  // namespace
}  // namespace vesk::bridge
