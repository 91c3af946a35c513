// The state behind host instances of generated classes, host function objects
// made for guest values, and the copying of fields between a host instance
// and its Vesk object.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "bridge/callbacks.hpp"
#include "bridge/java_application_dispatch.hpp"
#include "bridge/java_application_state.hpp"
#include "bridge/java_value_adapter.hpp"
#include "jvm/boxes.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"
#include "run_fixture.hpp"
#include "support/failures.hpp"
#include "truffle/nodes/test_support.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/cycle_collector.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::bridge {
namespace {

namespace RV = truffle::RuntimeValues;
using RV::Value;

// Lists the application object interface on the descriptor, to match the C++ base that the classes
// below derive from. Each caller keeps its result in a function-local static, so all instances of
// a class share one descriptor.
std::shared_ptr<const jvm::Class> generatedClass(const char* name, std::shared_ptr<const jvm::Class> superclass) {
    return jvm::Class::make({.binaryName = name,
                             .superclass = std::move(superclass),
                             .interfaces = {javaApplicationObjectInterface()}},
                            jvm::library().classClass);
}

// A generated host class, and a host class extending it (its state field is the superclass's).
class Generated : public JavaApplicationInstance {
public:
    Generated() = default;
    explicit Generated(JavaApplicationBridge::SuperCall) {}
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override {
        // hostClass gives out a reference, so the descriptor has to outlive the call; the static
        // is made on the first call and stays.
        static const auto made = generatedClass("ui.TrackedDependency", jvm::library().object);
        return *made;
    }
};

class Extending final : public Generated {
public:
    // Goes through the SuperCall constructor, the one meant for a subclass, so that both ways of
    // constructing Generated are used by the state test.
    Extending() : Generated(JavaApplicationBridge::SuperCall::INSTANCE) {}
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override {
        static const auto made = generatedClass("ui.State", jvm::library().object);
        return *made;
    }
};

// The face without a state field anywhere on its chain.
class Stateless final : public jvm::Object, public JavaApplicationObject {
public:
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override {
        static const auto made = generatedClass("app.Stateless", jvm::library().object);
        return *made;
    }
    // The null here is what sets this class apart: it implements the interface, yet
    // JavaApplicationState::get has nowhere to read from and fails with the class's name.
    [[nodiscard]] const ApplicationStateField* stateField() const noexcept override { return nullptr; }
};

TEST(ApplicationState, LivesInTheStateFieldOrTheFunctionObjectsHandler) {
    // The casts give both elements one type, so the braces form a list whose shared pointers live
    // for the whole loop.
    for (const std::shared_ptr<jvm::Object>& instance :
         {std::shared_ptr<jvm::Object>(std::make_shared<Generated>()), std::shared_ptr<jvm::Object>(std::make_shared<Extending>())}) {
        EXPECT_TRUE(JavaApplicationState::get(instance.get()).isEmpty()) << "nothing attached yet";
        JavaApplicationState::set(instance.get(), Value::ofInteger(4));
        EXPECT_EQ(JavaApplicationState::get(instance.get()).asInteger(), 4);
        // Reads the same value through the instance's own state(), to show that both routes end at
        // one field.
        EXPECT_EQ(dynamic_cast<const JavaApplicationObject&>(*instance).state().asInteger(), 4);
    }

    // A function object has no generated class with a state field. The second argument of adapt is
    // its first state, so get answers 1 before anything is set.
    const auto function = JavaFunctionShapes::adapt(JavaFunctionShape::FUNCTION, Value::ofInteger(1),
                                                    [](std::span<const jvm::Ref> args) { return args[0]; });
    EXPECT_EQ(JavaApplicationState::get(function.get()).asInteger(), 1);
    JavaApplicationState::set(function.get(), Value::ofInteger(2));
    EXPECT_EQ(JavaApplicationState::stateOf(function).asInteger(), 2);

    // The ways to have no state differ in their failure: an interface without a field reports
    // missing state, an object without the interface fails as a cast, and null is a missing value.
    EXPECT_EQ(vesk::testing::messageOf<std::exception>([] {
                  Stateless stateless;
                  static_cast<void>(JavaApplicationState::get(&stateless));
              }),
              "Missing application state: app.Stateless");
    const auto plain = jvm::String::of("plain");
    EXPECT_EQ(vesk::testing::messageOf<std::exception>([&] { static_cast<void>(JavaApplicationState::get(plain.get())); }),
              "java.lang.String cannot be cast to dev.orlec.vesk.bridge.JavaApplicationObject");
    // stateOf is the lenient reader: the same string that makes get fail gives an empty value
    // here.
    EXPECT_TRUE(JavaApplicationState::stateOf(plain).isEmpty());
    EXPECT_THROW(static_cast<void>(JavaApplicationState::get(nullptr)), base::MissingValueError);
}

TEST(FunctionObjects, RunTheInvokerAndAnswerTheRootMethodsThemselves) {
    std::vector<std::string> seen;
    const auto function = JavaFunctionShapes::adapt(JavaFunctionShape::BI_FUNCTION, Value(),
                                                    [&seen](std::span<const jvm::Ref> args) -> jvm::Ref {
                                                        // Records the call before counting, so the result is
                                                        // the number of calls so far: the first call notes
                                                        // "a1" and answers 1, and the later one through
                                                        // invoke answers 2.
                                                        seen.push_back(args[0]->toString() + args[1]->toString());
                                                        return jvm::integerOf(static_cast<std::int32_t>(seen.size()));
                                                    });
    EXPECT_TRUE(jvm::library().biFunction->isInstance(function.get()));
    EXPECT_TRUE(javaApplicationObjectInterface()->isInstance(function.get()));
    const jvm::Ref answer = dynamic_cast<jvm::BiFunction&>(*function).apply(jvm::String::of("a"), jvm::integerOf(1));
    EXPECT_EQ(answer->toString(), "1");
    EXPECT_EQ(seen, std::vector<std::string>{"a1"});
    EXPECT_EQ(JavaFunctionShapes::invoke(JavaFunctionShape::BI_FUNCTION, function,
                                         std::vector<jvm::Ref>{jvm::String::of("b"), jvm::integerOf(2)})
                  ->toString(),
              "2");

    // A 32-bit hash takes at most eight hexadecimal digits, and the ninth char is for the
    // terminator.
    char hash[9];
    std::snprintf(hash, sizeof hash, "%x", static_cast<unsigned>(function->identityHash()));
    EXPECT_EQ(function->toString(), std::string("java.util.function.BiFunction@") + hash);
    EXPECT_TRUE(function->equals(*function));
    // Same shape and same empty state as the first one, so only identity can make the two unequal.
    const auto other = JavaFunctionShapes::adapt(JavaFunctionShape::BI_FUNCTION, Value(),
                                                 [](std::span<const jvm::Ref>) { return jvm::Ref(); });
    EXPECT_FALSE(function->equals(*other));
    EXPECT_EQ(function->hashCode(), function->identityHash());
}

// A host instance with one public field, `count`. Its setter tells a
// listener, as host code observing its own fields would.
class Counter final : public Generated {
public:
    // An empty optional means that there is no such field. A field that is there but null comes
    // back as an optional holding a null reference, and fromJava reports that case as a failure of
    // its own.
    [[nodiscard]] std::optional<jvm::Ref> readField(std::string_view field) const override {
        return field == "count" ? std::optional(count) : std::nullopt;
    }
    // Answers false for a field this class lacks, without counting a write or telling the
    // listener.
    bool writeField(std::string_view field, const jvm::Ref& value) override {
        if (field != "count") {
            return false;
        }
        // Stored before the listener runs, because the listener may call fromJava, which reads
        // this field again. With the old value still in place, the echo would carry it back over
        // the new one on the Vesk side.
        count = value;
        ++writes;
        if (changed) {
            changed();
        }
        return true;
    }
    jvm::Ref count = jvm::integerOf(0);
    // Counts writes made through writeField only. A test that assigns count directly acts as host
    // code and leaves this number and the listener alone.
    int writes = 0;
    std::function<void()> changed;
};

// The number 41 is given again to declaredType wherever an object with this layout is made; the
// two have to stay the same.
const core::DefinitionId counterDefinition = truffle::testing::definitionId(41);

// One layout is shared by all calls, as it is needed both to make an object and to subscribe to
// it. The label field is declared on this side only: Counter knows just count, which gives the
// tests a field that must not be copied.
RV::AggregateInfoPtr counterLayout() {
    static const RV::AggregateInfoPtr layout = truffle::testing::objectLayout(
        counterDefinition, "Counter",
        {truffle::testing::fieldPlan(counterDefinition, "count", 0, core::testing::integerType()),
         truffle::testing::fieldPlan(counterDefinition, "label", 1, core::testing::stringType())});
    return layout;
}

// Has to stay below counterDefinition, since objects at namespace scope in one file are
// initialized in the order of their definitions.
const RV::FieldKey countKey(counterDefinition, "count");

// A Vesk object paired with a host counter, and the changes its observers saw.
class Projected {
public:
    // The member order further down matters: members are initialized as declared, so run must
    // exist before dispatch is taken from its runtime, and host before the body attaches it.
    Projected()
        : dispatch(std::dynamic_pointer_cast<JavaApplicationDispatch>(
              run.runtime->bridge().handler(run.runtime->applicationClassLoader().get()))),
          object(RV::ObjectValue::make(counterLayout(), truffle::testing::declaredType(41))) {
        // Both fields get their values before the subscription starts, so changes begins empty.
        object->writeRawField(countKey, Value::ofInteger(0));
        object->writeRawField(RV::FieldKey(counterDefinition, "label"), RV::string(u"kept"));
        // Ties the pair in both directions: the object reaches the host through the HostReference,
        // and the host reaches the object through its state. toJava starts from the first link,
        // writeField and fromJava from the second.
        object->attachHost(std::make_shared<HostReference>(host));
        JavaApplicationState::set(host.get(), Value(object));
        subscription = object->observationsForWrite().subscribe(
            countKey, counterLayout(), [](std::int32_t) {},
            [this](const RV::FieldObservations::Change& change) {
                // Recorded before onChange runs, so that a change caused by onChange would be
                // listed after the one that led to it.
                changes.push_back(std::to_string(change.previous.asInteger()) + " -> " +
                                  std::to_string(change.current.asInteger()));
                if (onChange) {
                    onChange(change.current);
                }
            });
    }
    // The subscriber captures this, so it is closed while changes and onChange still exist. For
    // the same reason a Projected must stay at one address.
    ~Projected() { subscription->close(); }

    // What the interpreter does for Vesk code writing the field: the write, then its mirror.
    void vesk(std::int32_t count) {
        // The raw write does not reach the subscriber: after vesk(5) the list of changes is still
        // empty.
        object->writeRawField(countKey, Value::ofInteger(count));
        dispatch->writeField(host, "count", Value::ofInteger(count));
    }
    [[nodiscard]] std::int32_t guestCount() const { return object->rawField(countKey).asInteger(); }

    // Declared first and so destroyed last, which keeps the runtime in place until the pair and
    // the dispatch are gone.
    testhost::TestRun run;
    std::shared_ptr<JavaApplicationDispatch> dispatch;
    std::shared_ptr<Counter> host = std::make_shared<Counter>();
    RV::Ref<RV::ObjectValue> object;
    RV::FieldObservations::SubscriptionPtr subscription;
    std::vector<std::string> changes;
    std::function<void(const Value&)> onChange;
};

// A change on either side reaches the other once: the echo that comes back
// (a host setter calling into the run, an observer writing what it was told)
// finds both sides equal and stops.
TEST(FieldSynchronisation, AChangeOnEitherSideReachesTheOtherOnceWithoutALoop) {
    Projected projected;
    // Sets up the host's half of a possible loop: each write through the setter calls straight
    // back into the run. The next line adds the Vesk half, where each observed change is written
    // again.
    projected.host->changed = [&] { static_cast<void>(projected.dispatch->fromJava(projected.host)); };
    projected.onChange = [&](const Value& current) { projected.vesk(current.asInteger()); };

    // The Vesk field becomes 5, writeField finds the host at 0 and sets it, and the listener calls
    // fromJava, which finds 5 on both sides. The host is written once and no change is reported.
    projected.vesk(5);
    EXPECT_EQ(projected.host->count->toString(), "5");
    EXPECT_EQ(projected.host->writes, 1);
    EXPECT_TRUE(projected.changes.empty()) << "the host's echo finds the Vesk field equal";

    projected.host->count = jvm::integerOf(7);  // host code, directly
    // fromJava copies the 7 and the subscriber notes "5 -> 7". Its onChange calls vesk(7), whose
    // writeField finds the host at 7 already, so writes stays at 1.
    EXPECT_EQ(projected.dispatch->fromJava(projected.host).as<RV::ObjectValue>().rawField(countKey).asInteger(), 7);
    EXPECT_EQ(projected.changes, std::vector<std::string>{"5 -> 7"});
    EXPECT_EQ(projected.host->writes, 1) << "the observer's echo finds the host field equal";

    static_cast<void>(projected.dispatch->fromJava(projected.host));
    EXPECT_EQ(projected.changes.size(), 1U) << "an unchanged host field reports nothing";

    // The other direction: the raw write leaves the host at 7 until toJava brings it to 9. That
    // goes through the setter, so writes becomes 2, and the listener's echo again finds both sides
    // equal.
    projected.object->writeRawField(countKey, Value::ofInteger(9));
    EXPECT_EQ(projected.dispatch->toJava(Value(projected.object)), projected.host);
    EXPECT_EQ(projected.host->count->toString(), "9");
    EXPECT_EQ(projected.host->writes, 2);
    EXPECT_EQ(projected.guestCount(), 9);
}

TEST(FieldSynchronisation, CopiesOnlyFieldsBothSidesHaveAndNeedsTheVeskObject) {
    Projected projected;
    // The Vesk object has label but the host does not, and neither side has missing. Both writes
    // are passed over without a failure.
    projected.dispatch->writeField(projected.host, "label", RV::string(u"other"));
    projected.dispatch->writeField(projected.host, "missing", Value::ofInteger(1));
    EXPECT_EQ(projected.host->writes, 0);

    const auto unattached = std::make_shared<Counter>();
    // A host without a Vesk object is treated differently in the two directions: writeField fails,
    // while fromJava answers an empty value.
    EXPECT_EQ(vesk::testing::messageOf<std::exception>([&] { projected.dispatch->writeField(unattached, "count", Value::ofInteger(1)); }),
              "Java application receiver has no Vesk object");
    EXPECT_TRUE(projected.dispatch->fromJava(unattached).isEmpty());

    // The Vesk field is an integer, so a host string fails as a cast and a host null with its own
    // message. Neither is turned into a default such as 0.
    projected.host->count = jvm::String::of("seven");
    EXPECT_THROW(static_cast<void>(projected.dispatch->fromJava(projected.host)), jvm::ClassCastError);
    projected.host->count = nullptr;
    EXPECT_EQ(vesk::testing::messageOf<std::exception>([&] { static_cast<void>(projected.dispatch->fromJava(projected.host)); }),
              "Java application value is unexpectedly null");
}

// The host instance holds its Vesk object in its state and the object holds
// the host: the cycle collector frees the pair once neither side is held,
// whichever side let go last, and never while host code holds the host.
TEST(ApplicationState, AHostAndItsVeskObjectGoOnceNeitherSideIsHeld) {
    // The collector belongs to the whole process, so what earlier tests left behind is collected
    // before this one starts.
    RV::CycleCollector& collector = RV::CycleCollector::process();
    static_cast<void>(collector.collect());
    // The local handle ends with the lambda. From then on only the host's state holds the object,
    // and the object holds the host: a cycle that reference counts alone would never free.
    const auto attach = [](const std::shared_ptr<Counter>& host) {
        const auto object = RV::ObjectValue::make(counterLayout(), truffle::testing::declaredType(41));
        object->attachHost(std::make_shared<HostReference>(host));
        JavaApplicationState::set(host.get(), Value(object));
    };

    auto hostLast = std::make_shared<Counter>();
    attach(hostLast);
    // A weak pointer sees whether the host is still there without counting as a holder.
    const std::weak_ptr<Counter> hostLastWatch = hostLast;
    static_cast<void>(collector.collect());
    ASSERT_FALSE(hostLastWatch.expired()) << "host code holds the host";
    // Nothing wrote count in this test, so 0 is what the field of a new object reads. Getting it
    // shows that the collection did not clear an object that can still be reached.
    EXPECT_EQ(JavaApplicationState::get(hostLast.get()).as<RV::ObjectValue>().rawField(countKey).asInteger(), 0)
        << "and through it the Vesk object, whole";

    auto veskLast = std::make_shared<Counter>();
    attach(veskLast);
    // The second pair gets a holder on the Vesk side, so that it outlives the host code's own
    // pointer.
    Value held = JavaApplicationState::get(veskLast.get());
    const std::weak_ptr<Counter> veskLastWatch = veskLast;
    // Host code lets go: no guest value is released meanwhile.
    hostLast = nullptr;
    // Now the first pair has no holder left and the second has only held, so a single collection
    // must tell the two apart.
    veskLast = nullptr;
    static_cast<void>(collector.collect());
    EXPECT_TRUE(hostLastWatch.expired()) << "freed at the collection after host code let go";
    ASSERT_FALSE(veskLastWatch.expired()) << "Vesk code holds the object, and through it the host";

    // Drops the last outside reference to the second pair; the next collection may free its host
    // too.
    held = Value();
    static_cast<void>(collector.collect());
    EXPECT_TRUE(veskLastWatch.expired());
}

}  // namespace
}  // namespace vesk::bridge
