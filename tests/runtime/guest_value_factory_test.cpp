/*
 * Tests how host code makes guest values of a prepared program: exceptions for platform failures,
 * aggregates, enum values, resources, opaque values and provider lists. A ProbeRun compiles the
 * probe module with the std texts and pairs the program's value factory with a run state; a test
 * calls the factory and reads the fields of the made object back. Most tests share one ProbeRun.
 * Those that close the run's resources or change a std text build their own, since a closed
 * resource scope refuses later registrations.
 */
#include "truffle/program/guest_value_factory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/definition_link.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/failure_text.hpp"
#include "runtime/probe_program.hpp"
#include "support/failures.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/reflection_binding.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using vesk::truffle::testing::ProgramState;

using vesk::testing::messageOf;

using Value = RuntimeValues::Value;
using Factory = GuestValueFactory;

// The shipped std.filesystem text with another body for FileException, so that
// a test can move one of its fields; the rest of the text stays, since other
// modules use it.
std::string fileText(const std::string& fileFields) {
    // A file that cannot be opened leaves the text empty, which ends in the StateError below.
    std::ifstream in(std::string(VESK_MODULES_DIR) + "/std/filesystem/filesystem.vesk");
    std::ostringstream shipped;
    shipped << in.rdbuf();
    std::string text = shipped.str();
    const std::string opening = "public class FileException extends IOException {\n";
    const std::size_t body = text.find(opening);
    if (body == std::string::npos) {
        throw base::StateError("the shipped std.filesystem text declares no FileException");
    }
    const std::size_t start = body + opening.size();
    // Replaces the class body and keeps its closing brace. The search finds the first brace alone
    // at the start of a line, so the indented braces of constructors do not match. The + 1 takes
    // the newline before the brace into the range: with start at 100 and the match at 250, the 151
    // characters from 100 to 250 go. The new body therefore has to end with a newline of its own.
    text.replace(start, text.find("\n}\n", start) + 1 - start, fileFields);
    return text;
}

// The probe module, each type a case for some test. Defaulted can be made without arguments, Box
// needs a type argument, Tagged has no written constructor and Doubled computes what it stores.
// Greeter has five implementations, of which Configured needs an argument, Hidden is private and
// Generic has a type parameter; Lonely has only a private one. Zeta stands before Alpha on purpose
// for the provider test, which expects declaration order.
const std::string probeText =
    "public class Defaulted {\n    let size: Integer\n    constructor(size: Integer = 7) {\n"
    "        this.size = size\n    }\n}\n"
    "public class Box<T> {\n    let item: T\n    constructor(item: T) {\n        this.item = item\n    }\n}\n"
    "public struct Tagged {\n    let name: String\n    let tags: List<String>\n}\n"
    "public class Doubled {\n    let size: Integer\n    constructor(size: Integer) {\n"
    "        this.size = size * 2\n    }\n}\n"
    "public interface Greeter {\n}\n"
    "public class Zeta implements Greeter {\n}\n"
    "public class Configured implements Greeter {\n    let name: String\n    constructor(name: String) {\n"
    "        this.name = name\n    }\n}\n"
    "public class Alpha implements Greeter {\n}\n"
    "private class Hidden implements Greeter {\n}\n"
    "public class Generic<T> implements Greeter {\n}\n"
    "public interface Lonely {\n}\n"
    "private class Secret implements Lonely {\n}\n"
    "fun main() {\n}\n";

using truffle::standardIntrinsics;

// A prepared program over the shipped std texts and the extra ones, with a
// run state over its factory.
class ProbeRun {
public:
    // Over the shipped std.filesystem, or one whose FileException has the given body.
    explicit ProbeRun(const std::optional<std::string>& fileFields = std::nullopt)
        : program_(PreparedProgram::prepare(runtime::probe::compileProbe(probeText, extraTexts(fileFields)),
                                            standardIntrinsics())),
          state_(program_) {}

    [[nodiscard]] const Factory& values() const { return program_->values(); }
    [[nodiscard]] execution::ExecutionState& state() const { return *state_; }
    [[nodiscard]] const std::shared_ptr<const execution::AnnotationRuntime>& annotations() const {
        return program_->annotations();
    }
    // The interface `name` of the probe, found among the ancestors of its
    // implementation `implementation` (interfaces have no plan of their own).
    [[nodiscard]] core::CoreTypePtr interfaceType(const std::string& implementation, const std::string& name) const {
        // The lookup of a definition's structure is made on the concrete class; a runtime of
        // another class would end here with std::bad_cast.
        const auto& annotations = dynamic_cast<const ProgramAnnotationRuntime&>(*program_->annotations());
        const auto& plan = values().requireAggregate(Factory::Key{"probe", 1, "probe", implementation});
        for (const core::DefinitionId& ancestor : plan.info->ancestors()) {
            // An ancestor without a known structure gives null and is passed over.
            const core::CoreDefinitionPtr definition = annotations.structure(ancestor);
            if (definition && definition->kind() == core::CoreDefinition::Kind::Interface &&
                definition->as<core::CoreDefinition::Interface>().nominalType().name() == name) {
                // The type is put together from the ancestor's id with an empty argument list, so
                // this helper fits interfaces without type parameters.
                return core::CoreType::Declared::make(
                    core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(ancestor)), {},
                    core::CoreValueCategory::POLYMORPHIC, core::CoreNullability::NON_NULL);
            }
        }
        // Reached when the implementation does not have the interface among its ancestors, for
        // instance after a change to probeText.
        throw base::StateError("probe interface is absent: " + name);
    }

private:
    static std::vector<std::pair<std::string, std::string>> extraTexts(const std::optional<std::string>& fileFields) {
        std::vector<std::pair<std::string, std::string>> texts;
        if (fileFields.has_value()) {
            // The path is the one below the modules directory that fileText reads, so the changed
            // text stands under the shipped file's name.
            texts.emplace_back("std/filesystem/filesystem.vesk", fileText(*fileFields));
        }
        return texts;
    }

    // state_ is built from program_, so program_ has to stay declared first.
    std::shared_ptr<const PreparedProgram> program_;
    ProgramState state_;
};

// Built on the first call and kept until the process ends, so the probe is compiled once for all
// the tests that use it. They also share its run state, and none of them may close its resources.
const ProbeRun& shared() {
    static const ProbeRun run;
    return run;
}

// An object's field as text: strings as they are, enum values as
// Enum.Variant, integers in decimal, a Path or Uri as its value.
std::string fieldText(const Value& value, const std::string& name) {
    // The value has to be an object; its fields are found through the plans of its creation info.
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(value);
    for (const RuntimeValues::FieldPlan& field : object->creationInfo()->fields()) {
        if (field.name() != name) {
            continue;
        }
        // The stored value is read by the field's key, which only the plan knows, so the name has
        // to be looked up first.
        const Value held = object->rawField(field.key());
        if (held.kind() == RuntimeValues::ValueKind::String) {
            return base::utf16ToUtf8(held.as<RuntimeValues::StringValue>().text());
        }
        if (held.kind() == RuntimeValues::ValueKind::Integer) {
            return std::to_string(held.asInteger());
        }
        if (held.kind() == RuntimeValues::ValueKind::Enum) {
            const auto& variant = held.as<RuntimeValues::EnumValue>();
            return base::utf16ToUtf8(variant.enumName()) + "." + base::utf16ToUtf8(variant.variantKey());
        }
        // The inner call reads the field "value" of the held object, so a path made from a.txt
        // gives a.txt.
        return fieldText(held, "value");  // a Path or Uri
    }
    // A missing field gives a text and no exception, so the comparison that fails shows the
    // field's name.
    return "<no field " + name + ">";
}

std::string typeOf(const Value& value) { return RuntimeValues::asObject(value)->creationInfo()->name(); }

// One platform failure, the factory method that turns it into an exception, and the texts expected
// in the exception's fields.
struct TransportCase {
    // A pointer to a const member function. The file, http, web socket and time methods share this
    // signature, which lets one loop drive them all.
    VeskThrownException (Factory::*build)(const Factory::PlatformFailure&, execution::ExecutionState&,
                                          const Node*) const;
    Factory::PlatformFailure failure;
    std::string type;
    std::string code;
    std::string operation;
    std::string reason;
    // The field that holds the failure's subject; empty where the exception has none to check, as
    // for the time failure.
    std::string subjectField;
};

TEST(GuestValueFactory, MapsEachPlatformFailureToItsStandardException) {
    // Each failure is written as kind, operation, message and subject. The host's names come back
    // in two spellings: PERMISSION_DENIED gives the code VESK-FS-PERMISSION-DENIED and the variant
    // FileFailure.PermissionDenied, and OPEN_WRITE gives FileOperation.OpenWrite.
    const std::vector<TransportCase> cases = {
        {&Factory::fileException, {"NOT_FOUND", "READ", "no such file", "a.txt"}, "FileException",
         "VESK-FS-NOT-FOUND", "FileOperation.Read", "FileFailure.NotFound", "path"},
        {&Factory::fileException, {"PERMISSION_DENIED", "OPEN_WRITE", "denied", "/etc/x"}, "FileException",
         "VESK-FS-PERMISSION-DENIED", "FileOperation.OpenWrite", "FileFailure.PermissionDenied", "path"},
        {&Factory::fileException, {"IO", "SYNC", "disk", "b"}, "FileException", "VESK-FS-IO", "FileOperation.Sync",
         "FileFailure.Io", "path"},
        {&Factory::httpException, {"TIMEOUT", "SEND", "timed out", "http://h/"}, "HttpException",
         "VESK-HTTP-TIMEOUT", "HttpOperation.Send", "HttpFailure.Timeout", "uri"},
        {&Factory::httpException, {"INVALID_REQUEST", "CLOSE", "bad", "u"}, "HttpException",
         "VESK-HTTP-INVALID-REQUEST", "HttpOperation.Close", "HttpFailure.InvalidRequest", "uri"},
        {&Factory::webSocketException, {"MESSAGE_TOO_LARGE", "RECEIVE", "too big", "ws://h/"},
         "WebSocketException", "VESK-WS-MESSAGE-TOO-LARGE", "WebSocketOperation.Receive",
         "WebSocketFailure.MessageTooLarge", "uri"},
        {&Factory::webSocketException, {"HANDSHAKE", "CONNECT", "refused", "ws://h/"}, "WebSocketException",
         "VESK-WS-HANDSHAKE", "WebSocketOperation.Connect", "WebSocketFailure.Handshake", "uri"},
        {&Factory::timeException, {"CLOCK_UNAVAILABLE", "NOW", "no clock", ""}, "TimeException",
         "VESK-TIME-CLOCK-UNAVAILABLE", "TimeOperation.Now", "TimeFailure.ClockUnavailable", ""},
    };
    const ProbeRun& run = shared();
    for (const TransportCase& test : cases) {
        SCOPED_TRACE(std::string(test.failure.kind) + " " + std::string(test.failure.operation));
        // The parentheses around the member access are needed, because a call binds tighter than
        // the .* operator.
        const VeskThrownException thrown = (run.values().*test.build)(test.failure, run.state(), nullptr);
        const Value& value = thrown.value();
        EXPECT_EQ(typeOf(value), test.type);
        // The message has to be readable on both sides: from the C++ exception here and from the
        // guest object's field in the next check.
        EXPECT_EQ(base::messageOf(thrown), test.failure.message);
        EXPECT_EQ(fieldText(value, "message"), test.failure.message);
        EXPECT_EQ(fieldText(value, "code"), test.code);
        EXPECT_EQ(fieldText(value, "operation"), test.operation);
        EXPECT_EQ(fieldText(value, "reason"), test.reason);
        if (!test.subjectField.empty()) {
            EXPECT_EQ(fieldText(value, test.subjectField), test.failure.subject);
        }
    }
}

TEST(GuestValueFactory, AWebSocketUriIsTheHttpModulesUri) {
    const ProbeRun& run = shared();
    const VeskThrownException thrown =
        run.values().webSocketException({"BUSY", "SEND", "busy", "ws://h/"}, run.state(), nullptr);
    const auto* object = RuntimeValues::asObject(thrown.value());
    // Takes the last declared field, and the name check below catches a change of that order.
    const auto& uri = object->creationInfo()->fields().back();
    EXPECT_EQ(uri.name(), "uri");
    // The text of the type holds its module, so finding no "std.websocket" in it shows that the
    // web socket module has no Uri class of its own.
    EXPECT_EQ(RuntimeValues::asObject(object->rawField(uri.key()))->type()->toString().find("std.websocket"),
              std::string::npos);
}

TEST(GuestValueFactory, RefusesUnmappedKindsOperationsAndVariants) {
    const ProbeRun& run = shared();
    // A name without a mapping is a base::Failure that quotes it, not an exception the guest could
    // catch.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(run.values().fileException({"LOST", "READ", "m", "p"}, run.state(), nullptr));
              }),
              "unknown file failure LOST");
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(run.values().httpException({"IO", "WRITE", "m", "u"}, run.state(), nullptr));
              }),
              "unknown http operation WRITE");
    // This overload takes the variant in its guest spelling, so the message quotes Lost together
    // with its enum, where the file failure above quotes the host's LOST.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(run.values().enumValue({"std", 1, "std.filesystem", "FileFailure"}, "Lost",
                                                           run.state()));
              }),
              "runtime enum variant is absent: FileFailure.Lost");
}

TEST(GuestValueFactory, ADataFormatFailureCarriesItsLocationAsIntegers) {
    const ProbeRun& run = shared();
    // The last three numbers are offset, line and column; the check below reads them back in that
    // order as "0 1 1".
    const VeskThrownException thrown = run.values().dataException(
        Factory::DataFormat::Json, {"VESK-JSON-SYNTAX", "unexpected end", "$.a", 0, 1, 1}, run.state(), nullptr);
    EXPECT_EQ(typeOf(thrown.value()), "JsonException");
    EXPECT_EQ(fieldText(thrown.value(), "code"), "VESK-JSON-SYNTAX");
    EXPECT_EQ(fieldText(thrown.value(), "path"), "$.a");
    EXPECT_EQ(fieldText(thrown.value(), "offset") + " " + fieldText(thrown.value(), "line") + " " +
                  fieldText(thrown.value(), "column"),
              "0 1 1");
}

TEST(GuestValueFactory, AMovedExceptionFieldStopsEveryBuild) {
    // The added field note sits between reason and path, so path moves one place back while its
    // name and type stay the same.
    const ProbeRun moved(
        "    let operation: FileOperation\n    let reason: FileFailure\n    let note: String\n    let path: Path\n"
        "    constructor(code: String, message: String, operation: FileOperation, reason: FileFailure, path: Path) {\n"
        "        super(code, message)\n        this.operation = operation\n        this.reason = reason\n"
        "        this.note = \"\"\n        this.path = path\n    }\n");
    const std::string message = messageOf<base::Failure>([&] {
        // The changed text compiles and prepares without complaint; the mismatch shows when an
        // exception is built.
        static_cast<void>(moved.values().fileException({"NOT_FOUND", "READ", "m", "a.txt"}, moved.state(), nullptr));
    });
    // Only the two ends of the message are compared, which leaves the middle of the key's text
    // free. The tail ".path" names the field that moved.
    EXPECT_TRUE(message.starts_with("runtime aggregate field ABI is inconsistent: CoreNominalTypeKey[")) << message;
    EXPECT_TRUE(message.ends_with("name=FileException, visibility=PUBLIC, privateSourcePath=Optional.empty].path"))
        << message;
}

TEST(GuestValueFactory, ConstructionFailuresNameTheirCause) {
    const ProbeRun& run = shared();
    const Factory& values = run.values();
    const Value seven = Value::ofInteger(7);
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(values.construct({"std", 1, "std.core", "Nothing"}, run.state(), {}));
              }),
              "runtime nominal type is absent: std.core.Nothing");
    // The one value would fit Box's constructor, but a key carries no type argument for T, and
    // that count is what is refused.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(values.construct({"probe", 1, "probe", "Box"}, run.state(), {&seven, 1}));
              }),
              "runtime aggregate type argument count is inconsistent");
    // The constructor is chosen by the number of arguments alone, and zero arguments do not single
    // one out for Exception.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(values.construct({"std", 1, "std.core", "Exception"}, run.state(), {}));
              }),
              "runtime aggregate constructor is not uniquely identified by parameter count");
    // The special null type is not a declared type, so there is no layout to allocate.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(values.allocate(*core::CoreType::Special::make(core::CoreType::SpecialKind::NULL_)));
              }),
              "runtime opaque type is not an external nominal type");
}

TEST(GuestValueFactory, AnAllDefaultedConstructorServesAnEmptyArgumentList) {
    const ProbeRun& run = shared();
    const Value made = run.values().construct({"probe", 1, "probe", "Defaulted"}, run.state(), {});
    // The 7 is the default written in probeText, so the constructor's own default was evaluated.
    EXPECT_EQ(fieldText(made, "size"), "7");
}

// A constructor that only stores its parameters (Tagged's implicit one,
// Box's written one) is not run: the fields take copies of the arguments,
// or the arguments themselves when handed over and held nowhere else. Any
// other constructor runs.
TEST(GuestValueFactory, AConstructorThatOnlyStoresItsArgumentsFillsTheFieldsWithoutACall) {
    const ProbeRun& run = shared();
    const Factory& values = run.values();
    // Returns a reference to the factory's own plan, not a copy; the overload of construct used
    // further down takes such a plan directly.
    const auto plan = [&values](const char* name) -> const Factory::AggregatePlan& {
        return values.requireAggregate(Factory::Key{"probe", 1, "probe", name});
    };
    // None of these four types writes more than one constructor, so the initializer at 0 is the
    // one meant.
    EXPECT_TRUE(plan("Tagged").initializers.at(0).storesParameters);
    EXPECT_TRUE(plan("Box").initializers.at(0).storesParameters);
    EXPECT_FALSE(plan("Doubled").initializers.at(0).storesParameters);
    EXPECT_FALSE(plan("Defaulted").initializers.at(0).storesParameters) << "a default is taken first";

    const Value seven = Value::ofInteger(7);
    // Storing the argument unchanged would give 7; the 14 shows that the constructor's body ran.
    EXPECT_EQ(fieldText(values.construct({"probe", 1, "probe", "Doubled"}, run.state(), {&seven, 1}), "size"), "14");

    const RuntimeValues::RuntimeType strings =
        RuntimeValues::RuntimeTypes::builtin("std.core.List", {RuntimeValues::RuntimeTypes::stringType().shared()},
                                             core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL);
    // Reads the field at index 1, which in Tagged is tags, after name.
    const auto tagsOf = [](const Value& made) {
        const RuntimeValues::ObjectValue& object = *RuntimeValues::asObject(made);
        return object.rawField(object.creationInfo()->fields().at(1).key());
    };
    // This test goes on holding the list, and the argument array holds it as well, so the factory
    // may not take it over.
    const Value kept = RuntimeValues::ListValue::make(strings, std::vector<Value>{RuntimeValues::string(u"a")});
    const Value arguments[] = {RuntimeValues::string(u"n"), kept};
    const Value copied = values.construct({"probe", 1, "probe", "Tagged"}, run.state(), arguments);
    EXPECT_EQ(fieldText(copied, "name"), "n");
    // The heap addresses are compared, since two equal lists could still be one shared object.
    EXPECT_NE(tagsOf(copied).heap(), kept.heap()) << "the caller's list stays its own";
    EXPECT_EQ(tagsOf(copied).as<RuntimeValues::ListValue>().list().size(), 1U);

    // Both values are made in place, so after this statement the vector is the only holder of the
    // list.
    std::vector<Value> handed{RuntimeValues::string(u"m"),
                              RuntimeValues::ListValue::make(strings, std::vector<Value>{RuntimeValues::string(u"b")})};
    // A plain pointer is kept on purpose: a Value would be a second holder, and the list would
    // then be copied.
    const RuntimeValues::HeapObject* list = handed[1].heap();
    // The vector is moved in, which hands the arguments over; the address check below shows that
    // the very same list ended up in the field.
    const Value moved = values.construct(plan("Tagged"), *plan("Tagged").type, run.state(), std::move(handed));
    EXPECT_EQ(tagsOf(moved).heap(), list) << "a list held nowhere else is not copied";
    EXPECT_EQ(fieldText(moved, "name"), "m");

    // Each value is checked against its field as the constructor's store would check it.
    const Value misplaced[] = {Value::ofInteger(7), kept};
    // The Integer 7 stands where name expects a String. Filling the fields without a call must
    // still refuse it, here for borrowed arguments and below for handed over ones.
    EXPECT_TRUE(messageOf<base::Failure>([&] {
                    static_cast<void>(values.construct({"probe", 1, "probe", "Tagged"}, run.state(), misplaced));
                }).starts_with("runtime state field value does not match its schema: "));
    EXPECT_TRUE(messageOf<base::Failure>([&] {
                    static_cast<void>(values.construct(plan("Tagged"), *plan("Tagged").type, run.state(),
                                                       std::vector<Value>{Value::ofInteger(7), kept}));
                }).starts_with("runtime state field value does not match its schema: "));
}

TEST(GuestValueFactory, HostFailuresBecomeExceptionsThatCarryThem) {
    const ProbeRun& run = shared();
    const VeskThrownException thrown =
        run.values().wrap(HostFailureKind::NullReference, "non-null assertion failed", run.state(), nullptr);
    EXPECT_EQ(typeOf(thrown.value()), "Exception");
    EXPECT_EQ(base::messageOf(thrown), "non-null assertion failed");
    // The guest exception keeps the host failure as its host object, so host code can get back to
    // the cause.
    const auto* host =
        dynamic_cast<const RuntimeValues::HostFailure*>(RuntimeValues::asObject(thrown.value())->host().get());
    ASSERT_NE(host, nullptr);
    // The kind given to wrap decides the type name that the failure reports.
    EXPECT_EQ(execution::factsOf(host->failure()).typeName, "vesk.truffle.NullReferenceError");
    // Without a message the host class name stands in.
    const Value bare = run.values().hostExceptionValue(std::make_exception_ptr(base::StateError()), run.state());
    EXPECT_EQ(fieldText(bare, "message"), "vesk.base.StateError");
}

// A host resource that counts its closes.
class CountingResource final : public RuntimeValues::ScopedHost {
public:
    void close() override { ++closes; }
    int closes = 0;
};

// The reference points into a plan of the run's program, so the run has to outlive its use.
const core::CoreType& probeType(const ProbeRun& run, const std::string& name) {
    return *run.values().requireAggregate(Factory::Key{"probe", 1, "probe", name}).type;
}

TEST(GuestValueFactory, OwnedResourcesCloseWithTheRunAndBorrowedOnesNever) {
    // The two cases differ in who owns the host: the run closes an owned resource once, and a
    // borrowed one stays with its lender.
    struct Case {
        std::string name;
        bool borrowed;
        int closesAtEnd;
    };
    const std::vector<Case> cases = {{"owned", false, 1}, {"borrowed", true, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case needs a run of its own, because closing the resources below ends that scope
        // for good.
        const ProbeRun run;
        const auto host = std::make_shared<CountingResource>();
        // The lender can be any shared object; the value only hands it back as its owner.
        const auto lender = std::make_shared<int>(0);
        // Defaulted serves merely as a declared type with a layout, which is why the host info
        // below is not null.
        const core::CoreType& type = probeType(run, "Defaulted");
        const Value value = test.borrowed
                                ? run.values().borrowedResource(type, host, u"handle", lender, run.state())
                                : run.values().resource(type, host, u"handle", run.state());
        const auto& resource = value.as<RuntimeValues::OpaqueResource>();
        EXPECT_EQ(resource.hostValue(), host);
        EXPECT_EQ(resource.displayName(), u"handle");
        EXPECT_NE(resource.hostInfo(), nullptr);
        EXPECT_FALSE(resource.type()->isNullable());
        if (test.borrowed) {
            EXPECT_EQ(resource.owner(), lender);
        }
        run.state().resources().close();
        // The count also rules out a second close: the owned host has to show exactly 1.
        EXPECT_EQ(host->closes, test.closesAtEnd);
    }
}

TEST(GuestValueFactory, AFailedRegistrationClosesTheResourceAtOnce) {
    const ProbeRun run;
    // Closed beforehand, so the registration inside resource() has to fail.
    run.state().resources().close();
    const auto host = std::make_shared<CountingResource>();
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(run.values().resource(probeType(run, "Defaulted"), host, u"late", run.state()));
              }),
              "resource scope is closed");
    // The caller gets no value and the closed scope did not take the host, so the factory has to
    // close it or it would stay open.
    EXPECT_EQ(host->closes, 1);
}

TEST(GuestValueFactory, OpaqueValuesCarryTheirHostTypesLayout) {
    const ProbeRun& run = shared();
    // Any has no class layout in the program, so an opaque value of this type carries no host
    // info.
    const auto any = core::CoreType::Declared::make(
        core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId("std.core.Any")), {},
        core::CoreValueCategory::POLYMORPHIC, core::CoreNullability::NULLABLE);
    const auto host = std::make_shared<RuntimeValues::HostObject>();
    const Value untyped = run.values().opaque(*any, host, u"thing");
    EXPECT_EQ(untyped.as<RuntimeValues::OpaqueValue>().hostInfo(), nullptr);
    // The same host object under a program type gets that type's layout: the type decides, not the
    // host.
    const Value typed = run.values().opaque(probeType(run, "Defaulted"), host, u"thing");
    ASSERT_NE(typed.as<RuntimeValues::OpaqueValue>().hostInfo(), nullptr);
    EXPECT_EQ(typed.as<RuntimeValues::OpaqueValue>().hostInfo()->layout()->name(), "Defaulted");
    // No type is passed for bytes; both the display name and the layout are fixed by the factory.
    const Value bytes = run.values().bytes(host);
    EXPECT_EQ(bytes.as<RuntimeValues::OpaqueValue>().displayName(), u"Bytes");
    EXPECT_EQ(bytes.as<RuntimeValues::OpaqueValue>().hostInfo()->layout()->name(), "BytesValue");
}

TEST(GuestValueFactory, EnumValuesByTypeNameTheirFailures) {
    const ProbeRun& run = shared();
    const core::CoreType& failures =
        *run.values().requireEnum(Factory::Key{"std", 1, "std.filesystem", "FileFailure"}).type;
    // The nullable form of the enum type finds its variants just as the plain form does.
    const Value found = run.values().enumValue(*failures.asNullable(), "Closed", {}, run.state());
    EXPECT_EQ(found.as<RuntimeValues::EnumValue>().variantKey(), u"Closed");
    EXPECT_EQ(messageOf<base::Failure>([&] { static_cast<void>(run.values().enumValue(failures, "Lost", {}, run.state())); }),
              "enum variant is unavailable: Lost");
    // A class type is a declared type too, so it gets as far as the variant lookup and fails with
    // the same message as an unknown variant.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(run.values().enumValue(probeType(run, "Defaulted"), "Closed", {}, run.state()));
              }),
              "enum variant is unavailable: Closed");
    // The null type is not a declared type and is refused earlier, with a message of its own.
    EXPECT_EQ(messageOf<base::Failure>([&] {
                  static_cast<void>(run.values().enumValue(
                      *core::CoreType::Special::make(core::CoreType::SpecialKind::NULL_), "Closed", {}, run.state()));
              }),
              "enum result is not a user enum type");
}

TEST(GuestValueFactory, AGuestExceptionCrossesToTheHostAndBackAsItself) {
    const ProbeRun& run = shared();
    const Value message = Value(RuntimeValues::string(u"broken"));
    const Value exception = run.values().construct({"std", 1, "std.core", "Exception"}, run.state(), {&message, 1});
    const RuntimeValues::HostObjectPtr host = run.values().hostArgument(exception);
    ASSERT_NE(host, nullptr);
    // As long as the host object is held, asking again gives the same one and makes no second
    // failure.
    EXPECT_EQ(run.values().hostArgument(exception), host);
    // The cast to a reference throws when the host object is of another class, which would fail
    // the test.
    const auto& failure = dynamic_cast<const RuntimeValues::HostFailure&>(*host);
    EXPECT_EQ(execution::factsOf(failure.failure()).message, "broken");
    EXPECT_EQ(execution::factsOf(failure.failure()).typeName, "vesk.truffle.VeskHostException");
    const Value back = run.values().hostExceptionValue(failure.failure(), run.state());
    // Compares addresses: the very same guest object comes back, not a new exception with the same
    // message.
    EXPECT_EQ(RuntimeValues::asObject(back), RuntimeValues::asObject(exception));
    // Anything that is no guest exception is left to the caller.
    const Value plain = run.values().construct({"probe", 1, "probe", "Defaulted"}, run.state(), {});
    // A null result, with no exception thrown, is how a caller learns that the value needs other
    // treatment.
    EXPECT_EQ(run.values().hostArgument(plain), nullptr);
}

// The host failure holds its guest exception, never the reverse: the pair is
// freed once both sides let go, whichever goes first.
TEST(GuestValueFactory, AGuestExceptionHandedToTheHostIsFreedOnceBothLetGo) {
    const ProbeRun& run = shared();
    const Value message = Value(RuntimeValues::string(u"dropped"));
    // Both orders are tried, because a cycle of owning pointers might show in only one of them.
    for (const bool hostLetsGoFirst : {true, false}) {
        Value exception = run.values().construct({"std", 1, "std.core", "Exception"}, run.state(), {&message, 1});
        RuntimeValues::HostObjectPtr host = run.values().hostArgument(exception);
        // What the object keeps of the failure goes with the object.
        const std::weak_ptr<RuntimeValues::HostObject> attached = RuntimeValues::asObject(exception)->host();
        // Kept for comparing addresses only; by then the object lives through the failure alone.
        const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(exception);
        if (hostLetsGoFirst) {
            host.reset();
            // A failure made anew once the host let go carries the same exception.
            host = run.values().hostArgument(exception);
            host.reset();
            // Overwriting the value drops the test's last hold on the exception.
            exception = Value();
        } else {
            // From here on the host failure is the only holder of the guest exception.
            exception = Value();
            {
                // The failure alone keeps the exception, and its link to the failure.
                const auto& failure = dynamic_cast<const RuntimeValues::HostFailure&>(*host);
                // back holds the exception again, so it lives in an inner block and is gone before
                // the host is reset.
                const Value back = run.values().hostExceptionValue(failure.failure(), run.state());
                EXPECT_EQ(RuntimeValues::asObject(back), object);
                EXPECT_EQ(run.values().hostArgument(back), host);
            }
            host.reset();
        }
        // If the object and its failure held each other, what the object keeps would still be
        // alive here.
        EXPECT_TRUE(attached.expired()) << "host lets go first: " << hostLetsGoFirst;
    }
}

// Only public, non-generic implementations are offered, ordered by qualified
// name whatever their declaration order; each names its implementation class.
// Public implementations a constructor without arguments can make, in the
// program's declaration order.
TEST(GuestValueFactory, ProvidersArePublicCreatableImplementationsInDeclarationOrder) {
    const ProbeRun& run = shared();
    const auto builtin = [](const char* id, std::vector<core::CoreTypePtr> arguments) {
        return RuntimeValues::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::VALUE,
                                                    core::CoreNullability::NON_NULL)
            .shared();
    };
    struct Case {
        std::string name;
        core::CoreTypePtr service;
        std::vector<std::string> offered;
    };
    // Of Greeter's five implementations, Configured, Hidden and Generic drop out. Zeta comes
    // before Alpha because the program declares it first. An interface with no public
    // implementation, or a service that is no program type, gives an empty list and not a failure.
    const std::vector<Case> cases = {
        {"two creatable of five", run.interfaceType("Alpha", "Greeter"), {"probe.Zeta", "probe.Alpha"}},
        {"none public", run.interfaceType("Secret", "Lonely"), {}},
        {"not a program type", builtin("std.core.String", {}), {}},
    };
    // ApplicationProvider is generic, so its plan gives the type constructor, which each case
    // below applies to its own service type.
    const auto& providerPlan = run.values().requireAggregate(Factory::Key{"std", 1, "std.application",
                                                                          "ApplicationProvider"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const core::CoreTypePtr provider = core::CoreType::Declared::make(
            providerPlan.type->as<core::CoreType::Declared>().constructor(), {test.service},
            core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL);
        // The factory is told the full list type, List of ApplicationProvider of the service, and
        // the list it returns has to carry exactly that type, even when it is empty.
        const core::CoreTypePtr listType = builtin("std.core.List", {provider});
        const Value list = run.values().providers(*test.service, *listType, run.state());
        EXPECT_EQ(RuntimeValues::runtimeType(list).type(), *listType);
        std::vector<std::string> offered;
        for (const Value& element : list.as<RuntimeValues::ListValue>().list().elements()) {
            offered.push_back(fieldText(element, "qualifiedName"));
            const auto* object = RuntimeValues::asObject(element);
            // The field at index 1 holds the class value of the implementation.
            const auto& implementation =
                object->rawField(object->creationInfo()->fields()[1].key()).as<RuntimeValues::ClassValue>();
            // Cuts behind the last dot: probe.Zeta gives Zeta, the name under which the plan is
            // looked up.
            const std::string simpleName = offered.back().substr(offered.back().rfind('.') + 1);
            EXPECT_EQ(implementation.reflectedType().type(),
                      *run.values().requireAggregate(Factory::Key{"probe", 1, "probe", simpleName}).type);
            // Without annotations the class value could not answer questions about its class's
            // annotations.
            EXPECT_NE(implementation.binding()->annotations(), nullptr);
        }
        // Comparing the whole list checks order and number as well as the names.
        EXPECT_EQ(offered, test.offered);
    }
}

// `create()` of an implementation that needs arguments is an Exception Vesk
// code can catch, not the end of the run.
TEST(GuestValueFactory, CreatingAProviderThatNeedsArgumentsIsAnException) {
    const ProbeRun& run = shared();
    const core::CoreTypePtr configured = run.values().requireAggregate(Factory::Key{"probe", 1, "probe", "Configured"}).type;
    const core::CoreTypePtr classType =
        RuntimeValues::RuntimeTypes::builtin("std.core.Class", {configured}, core::CoreValueCategory::VALUE,
                                             core::CoreNullability::NON_NULL)
            .shared();
    // The class value is made by hand, because the provider list leaves out an implementation that
    // needs arguments.
    const Value implementation(RuntimeValues::ClassValue::ofAnnotations(
        classType, configured, run.annotations()));
    const IntrinsicRegistry intrinsics = standardIntrinsics();
    const Value arguments[] = {implementation};
    // The intrinsic is called directly, without a guest program around it; the class value is its
    // one argument, and the call carries the run's context and state.
    const IntrinsicCall call{Value(), arguments, nullptr, &run.state().context(), nullptr, nullptr, &run.state()};
    try {
        static_cast<void>(intrinsics.find(abi::IntrinsicId::PROVIDER_CREATE)->execute(call));
        // Reached only when the intrinsic returned a value for a class whose constructor needs a
        // name.
        ADD_FAILURE() << "no failure";
    } catch (const VeskThrownException& thrown) {
        // The catch takes guest exceptions alone; a plain host failure would pass it by and fail
        // the test.
        EXPECT_EQ(fieldText(thrown.value(), "message"), "provider has no constructor without arguments: probe.Configured");
    }
}

}  // namespace
}  // namespace vesk::truffle
