// Host code running Vesk declarations through the application bridge, over a
// program compiled from Vesk text: allocation, construction with defaults,
// invocation with the receiver's fields refreshed from its host instance.
#include <gtest/gtest.h>

#include <functional>

#include "base/text.hpp"
#include "bridge/java_application_dispatch.hpp"
#include "bridge/java_direct_call.hpp"
#include "bridge/jvm_jar_binding_runtime.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"
#include "runtime/probe_program.hpp"
#include "support/failures.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/program/program_bridge_targets.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::bridge {
namespace {

namespace RV = truffle::RuntimeValues;
using RV::Value;

// The tests depend on details of this text. The parameter default "made" differs from the field's
// initial "none", so a test can tell which one took effect. `bump` must stay Counter's one method
// with a single parameter, since bumpKey() finds it by that shape, and constructorKey() takes the
// first constructor.
constexpr const char* probeText = R"(
class Counter {
    var count: Integer = 0
    var label: String = "none"

    constructor(start: Integer, label: String = "made") {
        this.count = start
        this.label = label
    }

    fun bump(by: Integer): Integer {
        count = count + by
        return count
    }
}

fun twice(value: Integer): Integer {
    return value * 2
}

enum Mode {
    Fast,
    Slow,
}

class Note {
    var text: String = ""
}
)";

const std::shared_ptr<const truffle::PreparedProgram>& program() {
    // Compiled once, on first use, and shared by all the helpers and runs below, so the keys,
    // types and values they produce belong to the same program.
    static const auto prepared = truffle::PreparedProgram::prepare(runtime::probe::compileProbe(probeText),
                                                                   truffle::standardIntrinsics());
    return prepared;
}

// Searches the definitions for the aggregate by name, testing the kind before the cast. The
// reference points into the shared program's tables, which stay alive through the static in
// program().
const core::CoreDefinitionRecord& counterRecord() {
    for (const auto& record : program()->tables()->definitions()) {
        if (record.definition()->kind() == core::CoreDefinition::Kind::Aggregate &&
            record.definition()->as<core::CoreDefinition::Aggregate>().nominalType().name() == "Counter") {
            return record;
        }
    }
    throw std::logic_error("the probe declares Counter");
}

const core::CoreDefinition::Aggregate& counter() {
    return counterRecord().definition()->as<core::CoreDefinition::Aggregate>();
}

// The bridge is addressed with definition ids in text form; this is the one for allocating a
// Counter.
std::string aggregateKey() { return counterRecord().id().toString(); }

// A fresh object of the probe's aggregate `name`, no constructor run.
Value allocated(const char* name) {
    return program()->values().allocate(*program()->values().requireAggregate({"probe", 1, "probe", name}).type);
}

// Reads the runtime type off a throwaway object; the cast relies on Counter being allocated as an
// ordinary object value.
RV::RuntimeType counterType() { return allocated("Counter").as<RV::ObjectValue>().type(); }

std::string constructorKey() { return program()->definition(*counter().constructors().front()).toString(); }

// Counter's method `bump`: its one callable with a receiver and one parameter.
std::string bumpKey() {
    const core::DefinitionId& owner = counterRecord().id();
    for (const auto& record : program()->tables()->definitions()) {
        const auto* callable = program()->tables()->callable(record.id());
        // The null test has to come first, because definitions such as aggregates are no
        // callables. The rest drops `twice`, which has no receiver, and Counter's constructor,
        // which takes two parameters.
        if (callable == nullptr || !callable->receiverType() || callable->parameters().size() != 1) {
            continue;
        }
        const auto& receiver = **callable->receiverType();
        if (receiver.is<core::CoreType::Declared>()) {
            const auto& constructor = *receiver.as<core::CoreType::Declared>().constructor();
            // The cast to User is valid only after the kind test; the short-circuit of && keeps
            // that order.
            if (constructor.kind() == core::CoreTypeConstructor::Kind::User &&
                program()->definition(*static_cast<const core::CoreTypeConstructor::User&>(constructor).definition()) ==
                    owner) {
                return record.id().toString();
            }
        }
    }
    // Unlike counterRecord(), a failed search does not throw: the caller receives this word as its
    // key.
    return "absent";
}

// Declared ahead to break a cycle: generatedCounter() needs this function as its instantiator,
// while its definition needs CounterHost, whose default argument is generatedCounter().
jvm::Ref instantiateCounter(const std::shared_ptr<const jvm::Class>& type);

// The class generated for Counter, and a host class extending it.
const std::shared_ptr<const jvm::Class>& generatedCounter() {
    // Made once, because tests compare class pointers: an instance counts as one of the generated
    // class when its hostClass() is this very object.
    static const auto made = jvm::Class::make({.binaryName = "probe.Counter",
                                               .superclass = jvm::library().object,
                                               .interfaces = {javaApplicationObjectInterface()},
                                               .instantiator = instantiateCounter},
                                              jvm::library().classClass);
    return made;
}

const std::shared_ptr<const jvm::Class>& extendingCounter() {
    // Differs from the generated class by name and superclass alone; that is enough for its
    // instances to be treated as belonging to a host subclass.
    static const auto made = jvm::Class::make({.binaryName = "host.LoudCounter", .superclass = generatedCounter()},
                                              jvm::library().classClass);
    return made;
}

// An instance of Counter's host class: public fields `count` and `label`.
class CounterHost : public JavaApplicationInstance {
public:
    // The class is a parameter so that the same C++ type can serve as an instance of the generated
    // class or of the host class extending it.
    explicit CounterHost(std::shared_ptr<const jvm::Class> type = generatedCounter()) : type_(std::move(type)) {}
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
    // An empty optional means that there is no such field, which is distinct from a field holding
    // a null reference.
    [[nodiscard]] std::optional<jvm::Ref> readField(std::string_view field) const override {
        if (field == "count") {
            return count;
        }
        return field == "label" ? std::optional(label) : std::nullopt;
    }
    bool writeField(std::string_view field, const jvm::Ref& value) override {
        (field == "count" ? count : label) = value;
        return field == "count" || field == "label";
    }
    // Public so that tests can change a field the way host code would. The starting values, 0 and
    // the empty string, also show whether a bridge call has written to the fields.
    jvm::Ref count = jvm::integerOf(0);
    jvm::Ref label = jvm::String::of("");

private:
    std::shared_ptr<const jvm::Class> type_;
};

// Passes the requested class on, so the new object reports that class and not the default. The
// bridge can thus get an instance without running a constructor.
jvm::Ref instantiateCounter(const std::shared_ptr<const jvm::Class>& type) { return std::make_shared<CounterHost>(type); }

// A run of the probe program registered with a binding runtime.
class ProbeRun {
public:
    // `application` tells the runtime which host methods and generated classes exist; by default
    // there are none. The loader offers both Counter classes in either case. The value factory
    // pointer shares ownership of the program while pointing at its values, so the program
    // outlives the state that uses it.
    explicit ProbeRun(std::shared_ptr<const JavaApplicationLinkage> application = JavaApplicationLinkage::empty())
        : loader_(std::make_shared<const jvm::ClassSpace>("application", jvm::ClassSpace::bootstrap(),
                                                          std::vector{generatedCounter(), extendingCounter()})),
          runtime_(JvmJarBindingRuntime::closedWorld({}, LinkedJavaClasses({}, {}), std::move(application), loader_)),
          targets_(program()),
          state_(execution::ExecutionState::create(
              execution::ExecutionContext::create({.jarBindingRuntime = runtime_}), *program()->annotations(),
              std::shared_ptr<const execution::GuestValueFactory>(program(), &program()->values()))),
          registration_(runtime_->registerRun(*program()->tables(), targets_, program()->values(), *state_)) {}
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;
    ~ProbeRun() { end(); }
    // Closes the execution state first, then its registration, then the runtime. The registration
    // pointer doubles as the "already ended" mark, so the destructor does nothing after an
    // explicit end(). The members themselves stay alive, which lets a test still call bridge()
    // afterwards.
    void end() {
        if (registration_ != nullptr) {
            state_->close(nullptr);
            registration_->close();
            registration_ = nullptr;
            runtime_->close();
        }
    }

    [[nodiscard]] JavaApplicationBridge& bridge() const { return runtime_->bridge(); }
    [[nodiscard]] execution::ExecutionState& state() const { return *state_; }
    // The raw pointer that bridge calls take to identify the caller's class space; it is valid as
    // long as this run exists.
    [[nodiscard]] const jvm::ClassSpace* loader() const { return loader_.get(); }

private:
    // The order of these members matters, since they are initialised as declared: the runtime
    // takes the loader, the state takes the runtime, and the registration uses the runtime, the
    // targets and the state.
    std::shared_ptr<const jvm::ClassSpace> loader_;
    std::shared_ptr<JvmJarBindingRuntime> runtime_;
    truffle::ProgramBridgeTargets targets_;
    std::shared_ptr<execution::ExecutionState> state_;
    std::unique_ptr<execution::BridgeRegistration> registration_;
};

}  // namespace

TEST(ApplicationDispatch, HostCodeConstructsAndInvokesVeskDeclarations) {
    ProbeRun run;
    const auto host = std::make_shared<CounterHost>();
    // One argument for a constructor of two parameters; the second has a default, so the call is
    // accepted.
    const std::vector<jvm::Ref> start{jvm::integerOf(3)};
    run.bridge().construct(run.loader(), host, constructorKey(), start);
    // Construction attaches the new Vesk object to the host instance, and this is where it is read
    // back.
    const Value object = JavaApplicationState::get(host.get());
    ASSERT_EQ(object.kind(), RV::ValueKind::Object);
    EXPECT_EQ(host->count->toString(), "3") << "the host fields mirror the new object";
    EXPECT_EQ(host->label->toString(), "made") << "the missing parameter took its default";

    host->count = jvm::integerOf(10);  // host code changes its field: the call sees it
    const std::vector<jvm::Ref> by{jvm::integerOf(5)};
    // 10 + 5 gives 15. Without copying the host field into the Vesk object before the call, the
    // method would start from the constructed 3 and return 8.
    EXPECT_EQ(run.bridge().invoke(run.loader(), host, bumpKey(), by)->toString(), "15");
    EXPECT_EQ(host->count->toString(), "15") << "the method's field write reaches the host field";

    const std::string twice = program()->functionDefinition("probe", "twice")->toString();
    // A top-level function has no receiver, so null is passed; the same argument 5 is doubled to
    // 10.
    EXPECT_EQ(run.bridge().invoke(run.loader(), nullptr, twice, by)->toString(), "10");

    EXPECT_FALSE(object.as<RV::ObjectValue>().hostDispatch()) << "an instance of the generated class itself";
    const auto extending = std::make_shared<CounterHost>(extendingCounter());
    // Attaches an object without constructing it. The class of this host instance extends the
    // generated one, which is what switches on host dispatch for the object.
    run.bridge().allocate(run.loader(), extending, aggregateKey());
    const Value allocated = JavaApplicationState::get(extending.get());
    ASSERT_EQ(allocated.kind(), RV::ValueKind::Object);
    EXPECT_TRUE(allocated.as<RV::ObjectValue>().hostDispatch()) << "Vesk calls reach the host subclass's overrides";
    // The 0 is CounterHost's own starting value, left as it was.
    EXPECT_EQ(extending->count->toString(), "0") << "allocation runs no constructor and copies nothing";
}

// A Vesk object handed to host code without a host instance gets one when its
// type has a generated class, made without a constructor; else it travels as
// the guest value itself.
TEST(ApplicationDispatch, MaterialisesAHostInstanceForAVeskObjectWithoutOne) {
    // Fills the fields by hand, since allocation alone runs no constructor: `count` gets 4 and the
    // other field, `label`, gets "kept". Each call returns a new object with no host instance yet.
    const auto made = [] {
        const Value object = allocated("Counter");
        auto& fields = object.as<RV::ObjectValue>();
        for (const auto& plan : fields.creationInfo()->fields()) {
            fields.writeRawField(plan.key(), plan.name() == "count" ? Value::ofInteger(4) : RV::string(u"kept"));
        }
        return object;
    };
    // No host methods, but probe.Counter is listed as a generated class, which is what lets the
    // bridge make an instance for a guest object.
    ProbeRun generated(std::make_shared<const JavaApplicationLinkage>(JavaApplicationLinkage::Calls{},
                                                                      std::set<std::string>{"probe.Counter"}));
    const Value object = made();
    const jvm::Ref host = generated.bridge().toJava(generated.loader(), object);
    // Asserted before the reference casts below, which would throw on an object of another type.
    ASSERT_NE(dynamic_cast<const CounterHost*>(host.get()), nullptr) << host->toString();
    EXPECT_EQ(&host->hostClass(), generatedCounter().get());
    EXPECT_EQ(dynamic_cast<const CounterHost&>(*host).count->toString(), "4") << "the fields copied to it";
    EXPECT_EQ(dynamic_cast<const CounterHost&>(*host).label->toString(), "kept");
    // The new instance leads back to the very same Vesk object, not to a copy of it.
    EXPECT_TRUE(JavaApplicationState::get(host.get()).sameReference(object));
    EXPECT_FALSE(object.as<RV::ObjectValue>().hostDispatch());
    // The object remembers its instance, so handing it over twice keeps its identity for host
    // code.
    EXPECT_EQ(generated.bridge().toJava(generated.loader(), object), host) << "one instance per object";

    // This run's loader holds the same Counter classes, but its linkage lists none as generated.
    // The linkage therefore decides whether an instance is made.
    ProbeRun plain;
    // A new object is needed, because the first one already has its host instance.
    const Value other = made();
    const jvm::Ref travelling = plain.bridge().toJava(plain.loader(), other);
    const auto* carried = dynamic_cast<const GuestValueObject*>(travelling.get());
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(carried->value().sameReference(other));
    EXPECT_EQ(other.as<RV::ObjectValue>().host(), nullptr);
}

TEST(ApplicationDispatch, RefusesWhatItCannotRun) {
    ProbeRun run;
    // Shared by most rows and left without a Vesk object throughout, which the check after the
    // loop confirms.
    const auto host = std::make_shared<CounterHost>();
    const std::vector<jvm::Ref> none;
    const std::vector<jvm::Ref> one{jvm::integerOf(1)};
    // Expected texts are the failure's type and message. The rows also pin the order of checks:
    // `host` has no Vesk object in the "too few arguments" row either, yet the argument count is
    // what gets reported, so the count is tested before the receiver's object.
    const struct {
        const char* what;
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {"a receiver without its Vesk object",
         [&] { static_cast<void>(run.bridge().invoke(run.loader(), host, bumpKey(), one)); },
         "StateError: Java application receiver has no Vesk object"},
        {"too few arguments", [&] { static_cast<void>(run.bridge().invoke(run.loader(), host, bumpKey(), none)); },
         "ArgumentError: Java application argument count does not match"},
        {"a constructor without its required argument",
         [&] { run.bridge().construct(run.loader(), host, constructorKey(), none); },
         "ArgumentError: Java application argument count does not match"},
        {"a method as constructor", [&] { run.bridge().construct(run.loader(), host, bumpKey(), one); },
         "ArgumentError: Java application constructor is not a method"},
        {"a function as aggregate",
         [&] { run.bridge().allocate(run.loader(), host, program()->functionDefinition("probe", "twice")->toString()); },
         "ArgumentError: Java application allocation is not an aggregate"},
        {"a receiver whose Vesk object is of another class",
         [&] {
             // The host instance is of Counter's class but carries a Note, so the refusal must
             // come from the type of the Vesk object and not from the host class.
             const auto noted = std::make_shared<CounterHost>();
             JavaApplicationState::set(noted.get(), allocated("Note"));
             static_cast<void>(run.bridge().invoke(run.loader(), noted, bumpKey(), one));
         },
         "ArgumentError: Java receiver does not implement the method owner"},
        {"a host object of no generated class",
         [&] { run.bridge().allocate(run.loader(), jvm::String::of("plain"), aggregateKey()); },
         "StateError: Generated Java application object has no runtime state"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(vesk::testing::outcome(test.action), test.message) << test.what;
    }
    EXPECT_TRUE(JavaApplicationState::get(host.get()).isEmpty()) << "failed calls attach nothing";

    // Ends the run early; the bridge can still be reached, but without a registered run it must
    // refuse to work.
    run.end();
    EXPECT_EQ(vesk::testing::outcome([&] { run.bridge().allocate(run.loader(), host, aggregateKey()); }),
              "StateError: Vesk Java application bridge is not installed");
}

namespace {

// A host method of the application table: `body`, counted, noting whether
// the calling thread held the run's lock.
class HostMethod final : public JavaDirectCall {
public:
    jvm::Ref invoke(const std::vector<jvm::Ref>* args) const override {
        // Counted before the body runs, so a call that throws is counted as well. The method is
        // const, which is why the counters are mutable.
        ++calls;
        heldDuringCall = state != nullptr && state->callbacks().heldByCurrentThread();
        return body(args);
    }
    // Must be set before the first call, as an empty std::function throws when called.
    std::function<jvm::Ref(const std::vector<jvm::Ref>*)> body;
    // Not owned. It has to be set before `heldDuringCall` can be relied on, because without a
    // state a call records false whatever the lock does.
    execution::ExecutionState* state = nullptr;
    mutable int calls = 0;
    // Starts as true, so that a test expecting false cannot pass without a call having happened.
    mutable bool heldDuringCall = true;
};

}  // namespace

// A Vesk call reaching a host method: checked against the method's signature
// before any call, then run with the run's lock lent out.
TEST(ApplicationDispatch, HostMethodsRunWithTheLockLentOutAfterTheirSignatureChecks) {
    const auto method = std::make_shared<HostMethod>();
    // Index 0 is the receiver and index 1 the parameter, hence a count of 2. An argument of 41
    // comes back as 42.
    method->body = [](const std::vector<jvm::Ref>* args) { return jvm::integerOf(DirectCallArgs(args, 2).intValue(1) + 1); };
    ProbeRun run(std::make_shared<const JavaApplicationLinkage>(JavaApplicationLinkage::Calls{{bumpKey(), method}},
                                                                std::set<std::string>{}));
    // Filled in afterwards, because the method has to exist before the run that links it, and the
    // state exists only once the run does.
    method->state = &run.state();
    const HostReference receiver(std::make_shared<CounterHost>());
    truffle::HostApplicationCalls& calls = truffle::HostApplicationCalls::of(run.state());
    // Keeps the receiver and its type fixed, so a row varies only the key, the arguments or the
    // type arguments.
    const auto call = [&](const std::string& key, std::vector<Value> arguments, std::vector<Value> typeArguments = {}) {
        return calls.invokeHost(run.state(), receiver, key, arguments, counterType(), typeArguments);
    };
    EXPECT_EQ(call(bumpKey(), {Value::ofInteger(41)}).asInteger(), 42);
    EXPECT_FALSE(method->heldDuringCall);
    // The lock is lent for the length of the host call alone; Vesk code continues after it and
    // needs the lock again.
    EXPECT_TRUE(run.state().callbacks().heldByCurrentThread()) << "taken back afterwards";

    const std::string twice = program()->functionDefinition("probe", "twice")->toString();
    // A second run with an empty linkage, so a call that is right in all other respects finds no
    // host method.
    ProbeRun unlinked;
    truffle::HostApplicationCalls& unlinkedCalls = truffle::HostApplicationCalls::of(unlinked.state());
    // Each row departs from the accepted call in one respect, so its message can be traced to that
    // one check.
    const struct {
        const char* what;
        std::function<Value()> action;
        std::string message;
    } refused[] = {
        {"a function", [&] { return call(twice, {Value::ofInteger(1)}); },
         "ArgumentError: Java host target is not an instance method"},
        {"too few arguments", [&] { return call(bumpKey(), {}); },
         "ArgumentError: Java host call does not match its signature"},
        {"a receiver of another type",
         [&] {
             // The receiver's Vesk type is passed apart from the host object. The same CounterHost
             // is refused here because the stated type is Integer.
             return calls.invokeHost(run.state(), receiver, bumpKey(), std::vector{Value::ofInteger(1)},
                                     RV::RuntimeTypes::integerType(), {});
         },
         "ArgumentError: Java receiver does not implement the method owner"},
        {"a type argument too many", [&] { return call(bumpKey(), {Value::ofInteger(1)}, {Value::ofInteger(0)}); },
         "ArgumentError: Java host call does not match its signature"},
        {"null for a non-null parameter", [&] { return call(bumpKey(), {Value::null()}); },
         "ArgumentError: Java application value is unexpectedly null"},
        {"no adapter",
         [&] {
             return unlinkedCalls.invokeHost(unlinked.state(), receiver, bumpKey(), std::vector{Value::ofInteger(1)},
                                             counterType(), {});
         },
         "StateError: Java host method is absent: " + bumpKey()},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(vesk::testing::outcome(row.action), row.message) << row.what;
    }
    // The single call is the successful one at the top of the test; a refusal made after entering
    // the host method would raise the count.
    EXPECT_EQ(method->calls, 1) << "no refused call reached the host";
}

// A host method's failure reaches Vesk code as an exception it can catch;
// a failure that is no host failure passes as it is.
TEST(ApplicationDispatch, HostMethodFailuresBecomeVeskExceptions) {
    const auto method = std::make_shared<HostMethod>();
    ProbeRun run(std::make_shared<const JavaApplicationLinkage>(JavaApplicationLinkage::Calls{{bumpKey(), method}},
                                                                std::set<std::string>{}));
    const HostReference receiver(std::make_shared<CounterHost>());
    truffle::HostApplicationCalls& calls = truffle::HostApplicationCalls::of(run.state());
    // The linkage shares this HostMethod object, so replacing `body` between calls changes what
    // the next call does within the same run.
    const auto call = [&] {
        static_cast<void>(calls.invokeHost(run.state(), receiver, bumpKey(), std::vector{Value::ofInteger(1)},
                                           counterType(), {}));
    };
    method->body = [](const std::vector<jvm::Ref>*) -> jvm::Ref { throw base::StateError(std::string("host refused")); };
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const truffle::VeskThrownException& thrown) {
        // The thrown value is a Vesk object whose field holds the host failure's message. Guest
        // strings are UTF-16, so the text is converted before comparing.
        const Value message = thrown.value().as<RV::ObjectValue>().rawField();
        EXPECT_EQ(base::utf16ToUtf8(message.as<RV::StringValue>().text()), "host refused");
    }
    method->body = [](const std::vector<jvm::Ref>*) -> jvm::Ref { throw std::logic_error("host broke"); };
    // The standard exception is not wrapped: a fault of this kind must not become something that
    // Vesk code could catch and carry on from.
    EXPECT_THROW(call(), std::logic_error);
}

// An enum the host runtime does not bind has no host constant: it goes to host
// code as the guest value itself and comes back unchanged.
TEST(ApplicationDispatch, AnUnboundEnumTravelsAsItself) {
    ProbeRun run;
    const Value slow = program()->values().enumValue({"probe", 1, "probe", "Mode"}, "Slow", run.state());
    const jvm::Ref host = JavaValueAdapter::jarArgument(slow, &run.state(), nullptr);
    const auto* carried = dynamic_cast<const GuestValueObject*>(host.get());
    // Asserted, not just expected, because the next line dereferences the cast result.
    ASSERT_NE(carried, nullptr) << host->toString();
    EXPECT_TRUE(carried->value().sameReference(slow));
    // Compares by reference: the way back must unwrap the carried value and not build an equal
    // one.
    EXPECT_TRUE(run.bridge().fromJava(run.loader(), host).sameReference(slow));
}

}  // namespace vesk::bridge
