// Class and enum values crossing host calls, over a program compiled from
// Vesk text: the program's own types decide what a host class or enum
// constant becomes, so they are tested against real declarations.
#include <gtest/gtest.h>

#include <functional>

#include "bridge/callbacks.hpp"
#include "bridge/jar_binding_result.hpp"
#include "bridge/java_value_adapter.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/test_program_parts.hpp"
#include "jvm/host_string.hpp"
#include "runtime/probe_program.hpp"
#include "support/failures.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::bridge {
namespace {

using vesk::truffle::testing::ProgramState;

using vesk::testing::messageOf;

namespace RV = truffle::RuntimeValues;
using RV::Value;

// Every lookup below relies on these names. Mode needs Slow and must not gain Medium, which one
// test uses as an unknown variant. Holder has a type parameter, so a reference without arguments
// differs from a full type such as Holder of String.
constexpr const char* probeText = R"(
enum Mode {
    Fast,
    Slow,
}

class Box {
    let size: Integer = 0
}

class Holder<T> {
}
)";

// Compiled on first use and then shared by the tests in the process, since the local static is
// initialised once. What a test changes belongs in its own ProgramState.
const std::shared_ptr<const truffle::PreparedProgram>& program() {
    static const auto prepared = [] {
        return truffle::PreparedProgram::prepare(runtime::probe::compileProbe(probeText),
                                                 truffle::standardIntrinsics());
    }();
    return prepared;
}

// The cast gives null rather than an exception when the program holds another implementation, so
// classValue depends on the prepared program keeping this one.
std::shared_ptr<const truffle::ProgramAnnotationRuntime> annotations() {
    return std::dynamic_pointer_cast<const truffle::ProgramAnnotationRuntime>(program()->annotations());
}

// Uses the same module, version, package and name as nominal() below. The two must change
// together, or a guest value and the host reference to it would name different declarations.
truffle::GuestValueFactory::Key key(const std::string& name) { return {"probe", 1, "probe", name}; }

// Finds the declaration's bare type, then rebuilds it with the given arguments, keeping its
// constructor and category, always as non-null. For example, declared("Holder", {text()}) is
// Holder of String.
core::CoreTypePtr declared(const std::string& name, std::vector<core::CoreTypePtr> arguments = {}) {
    const auto& values = program()->values();
    // Enums and aggregates are looked up by different methods, and only Mode takes the enum one.
    // Another enum added to the probe text needs to be let in here.
    const core::CoreTypePtr& bare =
        name == "Mode" ? values.requireEnum(key(name)).type : values.requireAggregate(key(name)).type;
    const auto& type = bare->as<core::CoreType::Declared>();
    return core::CoreType::Declared::make(type.constructor(), std::move(arguments), type.category(),
                                          core::CoreNullability::NON_NULL);
}

core::CoreTypePtr text() { return RV::RuntimeTypes::stringType().shared(); }
core::CoreTypePtr any() {
    return RV::RuntimeTypes::builtin("std.core.Any", {}, core::CoreValueCategory::POLYMORPHIC,
                                     core::CoreNullability::NON_NULL)
        .shared();
}
// Stands for the argument of a generic type when nothing says what it is, as when a host class
// names Holder alone.
core::CoreTypePtr wildcard() { return core::CoreType::Special::make(core::CoreType::SpecialKind::EXISTENTIAL); }
core::CoreTypePtr classOf(const core::CoreTypePtr& reflected) {
    return RV::RuntimeTypes::builtin("std.core.Class", {reflected}, core::CoreValueCategory::VALUE,
                                     core::CoreNullability::NON_NULL)
        .shared();
}

// The value takes both its own type, Class of T, and the reflected T. Deriving the first from the
// second keeps them in agreement.
Value classValue(const core::CoreTypePtr& reflected) {
    return RV::ClassValue::ofAnnotations(classOf(reflected), reflected, annotations());
}

ClassReferencePtr builtin(const std::string& id) { return JarBindingClassReference::Builtin::of(id); }
NominalPtr nominal(const std::string& name) {
    return JarBindingClassReference::Nominal::of(coordinates::ModuleCoordinate("probe", 1), "probe", name);
}

}  // namespace

// Guest to host: a class value turns into a reference to its declaration, an enum value into that
// reference plus the variant name. References hold no type arguments, so List of String arrives as
// plain std.core.List and Holder of String as plain Holder.
TEST(HostTypeArguments, ClassAndEnumValuesGoAsTheirReferences) {
    const ProgramState run(program());
    const struct {
        const char* what;
        std::function<Value()> guest;
        std::shared_ptr<const jvm::Object> host;
    } cases[] = {
        {"a builtin class", [] { return classValue(text()); }, builtin("std.core.String")},
        {"type arguments are dropped",
         [] { return classValue(RV::RuntimeTypes::builtin("std.core.List", {text()}, core::CoreValueCategory::VALUE,
                                                          core::CoreNullability::NON_NULL)
                                    .shared()); },
         builtin("std.core.List")},
        {"a declared class", [] { return classValue(declared("Box")); }, nominal("Box")},
        {"a generic class", [] { return classValue(declared("Holder", {text()})); }, nominal("Holder")},
        {"an enum value", [&run] { return program()->values().enumValue(key("Mode"), "Slow", *run); },
         JarBindingEnumValue::of(nominal("Mode"), "Slow")},
    };
    for (const auto& test : cases) {
        const jvm::Ref host = JavaValueAdapter::jarArgument(test.guest(), run.get(), nullptr);
        // Compared with equals and not by address, so the check holds whether or not the adapter
        // hands out shared references.
        EXPECT_TRUE(host->equals(*test.host)) << test.what << ": " << host->toString();
    }
}

// The adapter needs more than the value: enum and class arguments are refused when no state is
// given, and a class also when the state lacks the program's parts. A function type fails even in
// a full run, because it has no declaration to refer to.
TEST(HostTypeArguments, FailWithoutTheProgramOrForTypesWithoutAClass) {
    const ProgramState run(program());
    const vesk::testing::NoAnnotations none;
    // A real, open state that knows nothing of the probe program. It separates having no state at
    // all from having one that cannot resolve the type.
    const auto bare = execution::ExecutionState::create(execution::ExecutionContext::create(), none,
                                                        std::make_shared<vesk::testing::NoValues>());
    // The value is made inside a run although its case hands the adapter a null state, so the
    // failure comes from the conversion and not from a faulty value.
    const Value mode = program()->values().enumValue(key("Mode"), "Fast", *run);
    const auto function = core::CoreType::Function::make(text(), {}, core::CoreNullability::NON_NULL);
    const struct {
        const char* what;
        Value guest;
        const execution::ExecutionState* state;
        std::string failure;
    } cases[] = {
        {"an enum outside a run", mode, nullptr, "JAR enum argument execution is unavailable"},
        {"a class outside a run", classValue(text()), nullptr, "JAR class argument type is unavailable"},
        {"a class in a run without the program", classValue(text()), bare.get(),
         "JAR class argument type is unavailable"},
        {"a function type", classValue(function), run.get(),
         "Vesk type has no Java class mapping: " + function->toString()},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(messageOf<std::exception>([&] { static_cast<void>(JavaValueAdapter::jarArgument(test.guest, test.state, nullptr)); }),
                  test.failure)
            << test.what;
    }
    // This state was created directly, without ProgramState, so the test closes it by hand. The
    // checks above are EXPECT ones, which carry on after a mismatch, so a wrong message does not
    // skip this line.
    bare->close(nullptr);
}

// One host class may stand for several Vesk declarations, so the result carries candidates and the
// expected type helps to choose. Expecting Class of Holder of String with candidates Box and
// Holder picks Holder and keeps the String argument, which the reference itself lacks. A lone
// Holder under Any becomes Holder with a wildcard. Box next to std.core.Any is no conflict under
// Any, because one candidate names exactly that type.
TEST(HostTypeResults, HostClassesBecomeClassValues) {
    const ProgramState run(program());
    const struct {
        const char* what;
        core::CoreTypePtr expected;
        std::vector<ClassReferencePtr> candidates;
        core::CoreTypePtr reflected;
    } cases[] = {
        {"the expected argument among the candidates wins", classOf(declared("Holder", {text()})),
         {nominal("Box"), nominal("Holder")}, declared("Holder", {text()})},
        {"one candidate reflects its own type", any(), {nominal("Holder")}, declared("Holder", {wildcard()})},
        {"a builtin candidate", classOf(wildcard()), {builtin("std.core.String")}, text()},
        {"an expected Any that a candidate names", any(), {builtin("std.core.Any"), nominal("Box")}, any()},
    };
    for (const auto& test : cases) {
        const Value value = JavaValueAdapter::jarBindingValue(
            test.expected.get(), JarBindingResult::ClassReference(test.candidates), *run, Value());
        // Must be an ASSERT, since the lines below read the value as a ClassValue. A mismatch
        // therefore ends the test and leaves the later cases unrun.
        ASSERT_EQ(value.kind(), RV::ValueKind::Class) << test.what;
        EXPECT_EQ(value.as<RV::ClassValue>().reflectedType().type(), *test.reflected) << test.what;
        // The value's own type is always Class of the reflected type, even where the caller
        // expected only Any.
        EXPECT_EQ(value.as<RV::ClassValue>().type().type(), *classOf(test.reflected)) << test.what;
    }
    // The counterpart of the last case above: Any is expected again, but neither candidate names
    // it and two remain, so nothing decides between them. The message lists them in the order
    // given.
    EXPECT_EQ(messageOf<std::exception>([&] {
                  static_cast<void>(JavaValueAdapter::jarBindingValue(
                      any().get(), JarBindingResult::ClassReference({nominal("Box"), builtin("std.core.String")}),
                      *run, Value()));
              }),
              "Java class maps to multiple Vesk declarations: [" + nominal("Box")->toString() +
                  ", Builtin[typeId=std.core.String]]");
    // Being the only candidate is not enough, as the id must also resolve to a builtin the run can
    // reflect. The conversion fails with that id and does not fall back to the expected Any.
    EXPECT_EQ(messageOf<std::exception>([&] {
                  static_cast<void>(JavaValueAdapter::jarBindingValue(
                      any().get(), JarBindingResult::ClassReference({builtin("std.core.Set")}), *run, Value()));
              }),
              "Java class maps to an unavailable Vesk builtin: std.core.Set");
}

// Host enum constants arrive as a declaration plus a variant name. The declaration sets the type
// of the value, so expecting Any gives the same Mode value as expecting Mode itself.
TEST(HostTypeResults, EnumConstantsBecomeEnumValuesOfTheExpectedType) {
    const ProgramState run(program());
    for (const core::CoreTypePtr& expected : {declared("Mode"), any()}) {
        const Value value = JavaValueAdapter::jarBindingValue(
            expected.get(), JarBindingResult::EnumReference(JarBindingEnumValue::of(nominal("Mode"), "Slow")), *run,
            Value());
        ASSERT_EQ(value.kind(), RV::ValueKind::Enum);
        EXPECT_EQ(value.as<RV::EnumValue>().variantKey(), u"Slow");
        EXPECT_EQ(value.as<RV::EnumValue>().type().type(), *declared("Mode")) << expected->toString();
    }
    // Each case spoils one thing. Box meets a valid variant, so only the type is at odds; Medium
    // meets the right type, so only the variant is; the last has a valid constant but nothing to
    // convert it to.
    const struct {
        const char* what;
        core::CoreTypePtr expected;
        std::string variant;
        std::string failure;
    } failures[] = {
        {"an expected type the enum does not fit", declared("Box"), "Fast",
         "Java reference has no concrete Vesk implementation for " + declared("Box")->toString()},
        {"a variant the enum lacks", declared("Mode"), "Medium", "enum variant is unavailable: Medium"},
        {"no expected type", nullptr, "Fast", "JAR enum result type is unavailable"},
    };
    for (const auto& test : failures) {
        const JarBindingResult::EnumReference result(JarBindingEnumValue::of(nominal("Mode"), test.variant));
        EXPECT_EQ(messageOf<std::exception>([&] {
                      // In the last case the shared pointer is empty, so get() passes the adapter
                      // a null expected type.
                      static_cast<void>(JavaValueAdapter::jarBindingValue(test.expected.get(), result, *run, Value()));
                  }),
                  test.failure)
            << test.what;
    }
}

// The type of a wrapped host object comes from the result's candidates. The object here is a plain
// string, yet with Box as candidate it becomes an opaque value of type Box.
TEST(HostTypeResults, ReferencesTakeTheConcreteTypeOfTheirCandidates) {
    const ProgramState run(program());
    const JarBindingResult::Reference boxed(jvm::String::of("host box"), "test.Box", {nominal("Box")});
    const Value value = JavaValueAdapter::jarBindingValue(any().get(), boxed, *run, Value());
    ASSERT_EQ(value.kind(), RV::ValueKind::Opaque);
    EXPECT_EQ(value.as<RV::OpaqueValue>().type().type(), *declared("Box"));
    // With no candidates there is nothing more precise to use, so the value keeps the expected
    // type, here Any.
    const JarBindingResult::Reference bare(jvm::String::of("host text"), "test.Thing", {});
    EXPECT_EQ(JavaValueAdapter::jarBindingValue(any().get(), bare, *run, Value()).as<RV::OpaqueValue>().type().type(),
              *any());
}

// Two separate needs that share one message: the first pass has the program but no expected type,
// the second has an expected type but no program.
TEST(HostTypeResults, ClassResultsNeedTheProgramAndAnExpectedType) {
    const ProgramState run(program());
    const vesk::testing::NoAnnotations none;
    const auto bare = execution::ExecutionState::create(execution::ExecutionContext::create(), none,
                                                        std::make_shared<vesk::testing::NoValues>());
    const JarBindingResult::ClassReference result({builtin("std.core.String")});
    for (execution::ExecutionState* state : {run.get(), bare.get()}) {
        // Pairs each state with what it does not lack, so that a single thing is missing in each
        // pass.
        const core::CoreTypePtr expected = state == run.get() ? nullptr : any();
        EXPECT_EQ(messageOf<std::exception>([&] {
                      static_cast<void>(JavaValueAdapter::jarBindingValue(expected.get(), result, *state, Value()));
                  }),
                  "JAR class result type is unavailable");
    }
    bare->close(nullptr);
}

// A host function object returned where a function is expected becomes a
// Vesk function that calls it; one of another shape stays a host reference.
TEST(HostTypeResults, HostFunctionObjectsBecomeVeskFunctions) {
    const ProgramState run(program());
    // A host object of the one-argument Function shape, which reads args[0] and so relies on being
    // called with exactly that argument. "ada" comes back as "ada!".
    const auto exclaim = JavaFunctionShapes::adapt(JavaFunctionShape::FUNCTION, Value(), [](std::span<const jvm::Ref> args) -> jvm::Ref {
        return jvm::String::of(args[0]->toString() + "!");
    });
    // The function type is nullable here, which must not keep the object from being converted.
    const auto expected = core::CoreType::Function::make(text(), {text()}, core::CoreNullability::NULLABLE);
    const Value function = JavaValueAdapter::jarBindingValue(
        expected.get(), JarBindingResult::Reference(exclaim, "java.util.function.Function", {}), *run, Value());
    ASSERT_EQ(function.kind(), RV::ValueKind::Closure);
    const std::vector<Value> ada{RV::string(u"ada")};
    {
        // The closure finds its run through this scope. The braces matter, because the next check
        // needs the scope to have ended.
        const truffle::RuntimeValueExecution::Scope current(*run);
        EXPECT_EQ(truffle::RuntimeInvocation::invoke(*run, function.as<RV::ClosureValue>(), ada).as<RV::StringValue>().text(),
                  u"ada!");
    }
    // The same closure and a state that is still open, yet the call fails: passing the state to
    // invoke does not replace the scope.
    EXPECT_EQ(messageOf<std::exception>([&] {
                  static_cast<void>(truffle::RuntimeInvocation::invoke(*run, function.as<RV::ClosureValue>(), ada));
              }),
              "JAR host function execution is unavailable")
        << "outside any run's scope";

    // Expects a function without parameters, which the one-argument object cannot serve. The
    // conversion does not throw but yields some value other than a closure.
    const auto nothing = core::CoreType::Function::make(text(), {}, core::CoreNullability::NON_NULL);
    const Value other = JavaValueAdapter::jarBindingValue(
        nothing.get(), JarBindingResult::Reference(exclaim, "java.util.function.Function", {}), *run, Value());
    EXPECT_NE(other.kind(), RV::ValueKind::Closure) << "a Function object is no Supplier";
}

}  // namespace vesk::bridge
