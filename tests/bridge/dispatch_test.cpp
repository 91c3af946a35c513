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
)";

const std::shared_ptr<const truffle::PreparedProgram>& program() {
    static const auto prepared = truffle::PreparedProgram::prepare(runtime::probe::compileProbe(probeText),
                                                                   truffle::standardIntrinsics());
    return prepared;
}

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

std::string aggregateKey() { return counterRecord().id().toString(); }

std::string constructorKey() { return program()->definition(*counter().constructors().front()).toString(); }

// Counter's method `bump`: its one callable with a receiver and one parameter.
std::string bumpKey() {
    const core::DefinitionId& owner = counterRecord().id();
    for (const auto& record : program()->tables()->definitions()) {
        const auto* callable = program()->tables()->callable(record.id());
        if (callable == nullptr || !callable->receiverType() || callable->parameters().size() != 1) {
            continue;
        }
        const auto& receiver = **callable->receiverType();
        if (receiver.is<core::CoreType::Declared>()) {
            const auto& constructor = *receiver.as<core::CoreType::Declared>().constructor();
            if (constructor.kind() == core::CoreTypeConstructor::Kind::User &&
                program()->definition(*static_cast<const core::CoreTypeConstructor::User&>(constructor).definition()) ==
                    owner) {
                return record.id().toString();
            }
        }
    }
    return "absent";
}

// The class generated for Counter, and a host class extending it.
const std::shared_ptr<const jvm::Class>& generatedCounter() {
    static const auto made = jvm::Class::make({.binaryName = "probe.Counter",
                                               .superclass = jvm::library().object,
                                               .interfaces = {javaApplicationObjectInterface()}},
                                              jvm::library().classClass);
    return made;
}

const std::shared_ptr<const jvm::Class>& extendingCounter() {
    static const auto made = jvm::Class::make({.binaryName = "host.LoudCounter", .superclass = generatedCounter()},
                                              jvm::library().classClass);
    return made;
}

// An instance of Counter's host class: public fields `count` and `label`.
class CounterHost : public JavaApplicationInstance {
public:
    explicit CounterHost(std::shared_ptr<const jvm::Class> type = generatedCounter()) : type_(std::move(type)) {}
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }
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
    jvm::Ref count = jvm::integerOf(0);
    jvm::Ref label = jvm::String::of("");

private:
    std::shared_ptr<const jvm::Class> type_;
};

// A run of the probe program registered with a binding runtime.
class ProbeRun {
public:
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
    [[nodiscard]] const jvm::ClassSpace* loader() const { return loader_.get(); }

private:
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
    const std::vector<jvm::Ref> start{jvm::integerOf(3)};
    run.bridge().construct(run.loader(), host, constructorKey(), start);
    const Value object = JavaApplicationState::get(host.get());
    ASSERT_EQ(object.kind(), RV::ValueKind::Object);
    EXPECT_EQ(host->count->toString(), "3") << "the host fields mirror the new object";
    EXPECT_EQ(host->label->toString(), "made") << "the missing parameter took its default";

    host->count = jvm::integerOf(10);  // host code changes its field: the call sees it
    const std::vector<jvm::Ref> by{jvm::integerOf(5)};
    EXPECT_EQ(run.bridge().invoke(run.loader(), host, bumpKey(), by)->toString(), "15");
    EXPECT_EQ(host->count->toString(), "15") << "the method's field write reaches the host field";

    const std::string twice = program()->functionDefinition("probe", "twice")->toString();
    EXPECT_EQ(run.bridge().invoke(run.loader(), nullptr, twice, by)->toString(), "10");

    EXPECT_FALSE(object.as<RV::ObjectValue>().hostDispatch()) << "an instance of the generated class itself";
    const auto extending = std::make_shared<CounterHost>(extendingCounter());
    run.bridge().allocate(run.loader(), extending, aggregateKey());
    const Value allocated = JavaApplicationState::get(extending.get());
    ASSERT_EQ(allocated.kind(), RV::ValueKind::Object);
    EXPECT_TRUE(allocated.as<RV::ObjectValue>().hostDispatch()) << "Vesk calls reach the host subclass's overrides";
    EXPECT_EQ(extending->count->toString(), "0") << "allocation runs no constructor and copies nothing";
    // Each host holds its Vesk object and the object its host: clearing the
    // host's side lets the pairs go.
    JavaApplicationState::set(host.get(), Value());
    JavaApplicationState::set(extending.get(), Value());
}

TEST(ApplicationDispatch, RefusesWhatItCannotRun) {
    ProbeRun run;
    const auto host = std::make_shared<CounterHost>();
    const std::vector<jvm::Ref> none;
    const std::vector<jvm::Ref> one{jvm::integerOf(1)};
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
        {"a host object of no generated class",
         [&] { run.bridge().allocate(run.loader(), jvm::String::of("plain"), aggregateKey()); },
         "StateError: Generated Java application object has no runtime state"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(vesk::testing::outcome(test.action), test.message) << test.what;
    }
    EXPECT_TRUE(JavaApplicationState::get(host.get()).isEmpty()) << "failed calls attach nothing";

    run.end();
    EXPECT_EQ(vesk::testing::outcome([&] { run.bridge().allocate(run.loader(), host, aggregateKey()); }),
              "StateError: Vesk Java application bridge is not installed");
}

namespace {

// A host method that fails with `Failure`.
template <typename Failure>
class Failing final : public JavaDirectCall {
public:
    jvm::Ref invoke(const std::vector<jvm::Ref>*) const override { throw Failure("host refused"); }
};

}  // namespace

// A host method's failure reaches Vesk code as an exception it can catch;
// a failure that is no host failure passes as it is.
TEST(ApplicationDispatch, HostMethodFailuresBecomeVeskExceptions) {
    ProbeRun run(std::make_shared<const JavaApplicationLinkage>(
        JavaApplicationLinkage::Calls{{"refuses", std::make_shared<Failing<base::StateError>>()},
                                      {"breaks", std::make_shared<Failing<std::logic_error>>()}},
        std::set<std::string>{}));
    const HostReference receiver(std::make_shared<CounterHost>());
    truffle::HostApplicationCalls& calls = truffle::HostApplicationCalls::of(run.state());
    const auto call = [&](const char* key) {
        static_cast<void>(calls.invokeHost(run.state(), receiver, key, {}, RV::RuntimeTypes::integerType(), {}));
    };
    try {
        call("refuses");
        ADD_FAILURE() << "no failure";
    } catch (const truffle::VeskThrownException& thrown) {
        const Value message = thrown.value().as<RV::ObjectValue>().rawField();
        EXPECT_EQ(base::utf16ToUtf8(message.as<RV::StringValue>().text()), "host refused");
    }
    EXPECT_THROW(call("breaks"), std::logic_error);
}

// An enum the host runtime does not bind has no host constant: it goes to host
// code as the guest value itself and comes back unchanged.
TEST(ApplicationDispatch, AnUnboundEnumTravelsAsItself) {
    ProbeRun run;
    const Value slow = program()->values().enumValue({"probe", 1, "probe", "Mode"}, "Slow", run.state());
    const jvm::Ref host = JavaValueAdapter::jarArgument(slow, &run.state(), nullptr);
    const auto* carried = dynamic_cast<const GuestValueObject*>(host.get());
    ASSERT_NE(carried, nullptr) << host->toString();
    EXPECT_TRUE(carried->value().sameReference(slow));
    EXPECT_TRUE(run.bridge().fromJava(run.loader(), host).sameReference(slow));
}

}  // namespace vesk::bridge
