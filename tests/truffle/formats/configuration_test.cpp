// Flattening typed configuration values into host properties, over a program
// compiled from Vesk text: the key and value annotations and the serialized
// names steer the walk, so values are real guest values decoded through the
// program's mapper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/formats/configuration_runtime.hpp"
#include "truffle/formats/mapper_engine.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::RuntimeType;
using RuntimeValues::Value;

// The Vesk program that these tests compile. Settings combines the ordinary cases, while smaller
// structs isolate one rule: Route has a key field, Mode a value field, OptionalKey a key that may
// be null, and Sizes two names that both become max-size. TwoStored, KeyAndValue, TwoKeys and
// TwoValues carry annotation mixes that flattening refuses, although the program compiles and
// their JSON decodes. Field names and their order matter, since the expected paths and the order
// of entries follow from them.
constexpr const char* probeText = R"(
import std.configuration.ConfigurationKey
import std.configuration.ConfigurationValue
import std.serialization.SerialIgnore
import std.serialization.SerialName
import std.serialization.Serializable

enum Level {
    InfoOnly,
    CreateDrop,
}
@Serializable
struct Endpoint {
    let host: String
    let port: Integer
}
@Serializable
struct Route {
    @ConfigurationKey
    let name: String
    let pattern: String
    let paths: List<String>
}
@Serializable
struct Rule {
    let pattern: String
}
@Serializable
struct Settings {
    let endpoint: Endpoint
    let staticRoutes: List<Route>
    @SerialName(name: "intercept-map")
    let rules: List<Rule>
    let logLevel: Level
    let fallback: Endpoint?
    let limits: Map<String, Integer>
}

@Serializable
struct Routes {
    let routes: List<Route>
}
@Serializable
struct OptionalKey {
    @ConfigurationKey
    let name: String?
    let pattern: String
}
@Serializable
struct OptionalKeys {
    let routes: List<OptionalKey>
}
@Serializable
struct SingleRoute {
    let route: Route
}
@Serializable
struct Drivers {
    @SerialName(name: "driver-class-name")
    let driver: String
    @SerialName(name: "DriverClass")
    let driverClass: String
    @SerialName(name: "driverName")
    let driverName: String
    @SerialIgnore
    let cache: String?
}
@Serializable
struct Sizes {
    let maxSize: Integer
    let max_size: Integer
}
@Serializable
struct Mode {
    @ConfigurationValue
    let level: Level
}
@Serializable
struct Modes {
    let mode: Mode
    let fallback: Mode?
}
@Serializable
struct TwoStored {
    @ConfigurationValue
    let level: Level
    let other: Integer
}
@Serializable
struct KeyAndValue {
    @ConfigurationKey
    @ConfigurationValue
    let name: String
}
@Serializable
struct TwoKeys {
    @ConfigurationKey
    let a: String
    @ConfigurationKey
    let b: String
}
@Serializable
struct TwoValues {
    @ConfigurationValue
    let a: String
    @ConfigurationValue
    let b: String
}
@Serializable
struct Scalars {
    let flag: Boolean
    let big: Long
    let ratio: Float
    let scale: Double
    let mark: CodePoint
}
@Serializable
struct Texts {
    let x: List<String?>
}
@Serializable
struct Limits {
    let limits: Map<String, Integer>
}
@Serializable
struct Counts {
    let counts: Map<Integer, String>
}
)";

// Compiles and prepares probeText on the first call and returns the same program from then on,
// through the function's static. The types, the decoded values and the annotation runtime used by
// the tests therefore belong to one program.
const std::shared_ptr<const PreparedProgram>& program() {
    static const auto prepared = [] {
        return PreparedProgram::prepare(runtime::probe::compileProbe(probeText), standardIntrinsics());
    }();
    return prepared;
}

// The cast is to a reference, so a program that carries another kind of annotation runtime throws
// std::bad_cast here instead of yielding a null pointer.
const ProgramAnnotationRuntime& annotations() {
    return dynamic_cast<const ProgramAnnotationRuntime&>(*program()->annotations());
}

// Finds a struct of probeText by name. The enum Level goes through requireEnum instead, which is
// why level has a function of its own.
core::CoreTypePtr declared(const std::string& name) {
    return program()->values().requireAggregate(GuestValueFactory::Key{"probe", 1, "probe", name}).type;
}

core::CoreTypePtr level() { return program()->values().requireEnum(GuestValueFactory::Key{"probe", 1, "probe", "Level"}).type; }

// The result is non-null; a test that needs the nullable form derives it with asNullable, as the
// null root case does.
core::CoreTypePtr builtin(const char* id, std::vector<core::CoreTypePtr> arguments = {}) {
    return RuntimeValues::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::VALUE,
                                                core::CoreNullability::NON_NULL)
        .shared();
}

// The run's guest value of `type` decoded from JSON.
Value decoded(const testing::ProgramState& run, const core::CoreTypePtr& type, const std::u16string& json) {
    // The reader is chosen by type and builds its result with the program's values and the state
    // of this run. A decoding failure is not caught here, so a table row with unsuitable JSON
    // fails its test before flattening starts.
    return annotations().mapper().reader(JacksonDataRuntime::json(), RuntimeType::of(type))
        ->read(json, program()->values(), *run);
}

// The declared type steers the walk and the value is checked against it. The two are separate
// arguments, so a test can pass an Endpoint value under the type Settings and look at the
// mismatch.
std::shared_ptr<ConfigurationProperties> flatten(const core::CoreTypePtr& type, const Value& value) {
    return annotations().configuration().properties(RuntimeType::of(type), value);
}

// The message of the walk's failure, or "" when it succeeds.
std::string refusal(const core::CoreTypePtr& type, const Value& value) {
    // Only ConfigurationFailure is turned into text; an exception of an unrelated type leaves this
    // function and fails the test. No expected message in the tables is empty, so a value that
    // flattens by mistake cannot match its row.
    try {
        static_cast<void>(flatten(type, value));
    } catch (const ConfigurationFailure& failure) {
        return base::messageOf(failure);
    }
    return "";
}

using Properties = std::vector<ConfigurationProperties::Entry>;

TEST(ConfigurationRuntimeTest, FlattensTheSettingsExampleInWalkOrder) {
    const testing::ProgramState run(program());
    const Value settings = decoded(run, declared("Settings"), uR"({
        "endpoint": {"host": "127.0.0.1", "port": 8080},
        "staticRoutes": [{"name": "assets", "pattern": "/**", "paths": ["public"]},
                         {"name": "docs", "pattern": "/docs", "paths": []}],
        "intercept-map": [{"pattern": "/admin"}],
        "logLevel": "InfoOnly",
        "fallback": null,
        "limits": {"a": 1}})");
    // List elements with a key field are named by that key: the route called assets gives
    // static-routes.assets.pattern, and its name is not written as a property of its own. Rule has
    // no key field, so its element is named by index, intercept-map[0]. The empty paths of docs
    // and the null fallback add no entry. Numbers stay numbers, so the port is expected as 8080
    // and not as text.
    const Properties expected{
        {u"endpoint.host", u"127.0.0.1"},
        {u"endpoint.port", 8080},
        {u"static-routes.assets.pattern", u"/**"},
        {u"static-routes.assets.paths[0]", u"public"},
        {u"static-routes.docs.pattern", u"/docs"},
        {u"intercept-map[0].pattern", u"/admin"},
        {u"log-level", u"info-only"},
        {u"limits.a", 1},
    };
    // Entries are compared as a sequence, so a change in the walk order fails here even when the
    // names and values are right.
    EXPECT_EQ(flatten(declared("Settings"), settings)->entries(), expected);
}

TEST(ConfigurationRuntimeTest, WritesRootsFieldsAndElementsByTheirSegments) {
    const testing::ProgramState run(program());
    const core::CoreTypePtr text = RuntimeValues::RuntimeTypes::stringType().shared();
    // A null root of a nullable type gives no entries. A root list starts its paths with [0] and a
    // root map with the bare key, without a leading dot. Map keys are joined unchanged: under
    // limits the key a.b[0] gives limits.a.b[0], which reads just like a nested path. Long, Float
    // and Double keep their own types, so 9000000000 is expected as a 64-bit integer.
    const struct {
        core::CoreTypePtr type;
        std::u16string json;
        Properties expected;
    } cases[] = {
        {text->asNullable(), u"null", {}},
        {builtin("std.core.List", {text}), uR"(["a","b"])", {{u"[0]", u"a"}, {u"[1]", u"b"}}},
        {builtin("std.core.Map", {text, text}), uR"({"x.y":"1","z[0]":"2"})", {{u"x.y", u"1"}, {u"z[0]", u"2"}}},
        // A key field outside a list is simply left out.
        {declared("SingleRoute"), uR"({"route":{"name":"n","pattern":"/p","paths":["a"]}})",
         {{u"route.pattern", u"/p"}, {u"route.paths[0]", u"a"}}},
        // SerialName is used exactly unless it repeats the declared name.
        {declared("Drivers"), uR"({"driver-class-name":"a","DriverClass":"b","driverName":"c"})",
         {{u"driver-class-name", u"a"}, {u"DriverClass", u"b"}, {u"driver-name", u"c"}}},
        // A value field stands for its aggregate; a null one writes nothing.
        {declared("Modes"), uR"({"mode":{"level":"CreateDrop"},"fallback":null})", {{u"mode", u"create-drop"}}},
        {declared("Modes"), uR"({"mode":{"level":"CreateDrop"},"fallback":{"level":"InfoOnly"}})",
         {{u"mode", u"create-drop"}, {u"fallback", u"info-only"}}},
        // A null element keeps the indices of the others.
        {declared("Texts"), uR"({"x":["a",null,"c"]})", {{u"x[0]", u"a"}, {u"x[2]", u"c"}}},
        {declared("Limits"), uR"({"limits":{"a.b[0]":1}})", {{u"limits.a.b[0]", 1}}},
        {declared("Limits"), uR"({"limits":{}})", {}},
        {declared("Scalars"), uR"({"flag":true,"big":9000000000,"ratio":0.5,"scale":2.25,"mark":"😀"})",
         {{u"flag", true},
          {u"big", std::int64_t{9000000000}},
          {u"ratio", 0.5F},
          {u"scale", 2.25},
          {u"mark", u"😀"}}},
    };
    for (const auto& flattened : cases) {
        const Value value = decoded(run, flattened.type, flattened.json);
        EXPECT_EQ(flatten(flattened.type, value)->entries(), flattened.expected) << base::utf16ToUtf8(flattened.json);
    }
}

TEST(ConfigurationRuntimeTest, RefusesValuesThatHaveNoFlatFormWithTheirPath) {
    const testing::ProgramState run(program());
    const core::CoreTypePtr text = RuntimeValues::RuntimeTypes::stringType().shared();
    // The path in a message names the place where the walk stopped, with $ for the root. maxSize
    // and max_size both turn into max-size, so they collide. Two routes keyed a collide at
    // routes.a.pattern, the first property they share. A blank or null key is reported at the
    // list, as the element has no name yet. String, Level and Mode are refused at the root because
    // each stands for a single value and there is no property name to store it under.
    const struct {
        core::CoreTypePtr type;
        std::u16string json;
        std::string message;
    } cases[] = {
        {text, uR"("x")", "$: configuration root must be a value"},
        {level(), uR"("InfoOnly")", "$: configuration root must be a value"},
        {declared("Mode"), uR"({"level":"InfoOnly"})", "$: configuration root must be a value"},
        {declared("Sizes"), uR"({"maxSize":1,"max_size":2})", "max-size: duplicate configuration property"},
        {declared("Routes"), uR"({"routes":[{"name":" ","pattern":"/","paths":[]}]})",
         "routes: configuration key must be a non-blank String"},
        {declared("OptionalKeys"), uR"({"routes":[{"name":null,"pattern":"/"}]})",
         "routes: configuration key must be a non-blank String"},
        {declared("Routes"),
         uR"({"routes":[{"name":"a","pattern":"/","paths":[]},{"name":"a","pattern":"/","paths":[]}]})",
         "routes.a.pattern: duplicate configuration property"},
        {declared("Limits"), uR"({"limits":{" ":1}})", "limits: configuration map key must be a non-blank String"},
        {declared("TwoStored"), uR"({"level":"InfoOnly","other":1})",
         "$: configuration value type must contain one stored field"},
        {declared("KeyAndValue"), uR"({"name":"a"})", "$: configuration field cannot be both key and value"},
        {declared("TwoKeys"), uR"({"a":"a","b":"b"})", "$: configuration type has multiple key fields"},
        {declared("TwoValues"), uR"({"a":"a","b":"b"})", "$: configuration type has multiple value fields"},
    };
    for (const auto& refused : cases) {
        // Decoding happens outside refusal, so each row also shows that the decoder accepts the
        // value and that flattening alone refuses it.
        const Value value = decoded(run, refused.type, refused.json);
        EXPECT_EQ(refusal(refused.type, value), refused.message) << base::utf16ToUtf8(refused.json);
        // A failing plan is not kept: the same value fails the same way again.
        EXPECT_EQ(refusal(refused.type, value), refused.message) << base::utf16ToUtf8(refused.json);
    }
}

TEST(ConfigurationRuntimeTest, ValuesOfAnotherKindFailAtTheirPathOrAtTheRoot) {
    const testing::ProgramState run(program());
    // A real guest struct that is passed below where Settings, a List or a Map is declared. The
    // messages name the declared type without its arguments, so List<Integer> is reported as List.
    const Value endpoint = decoded(run, declared("Endpoint"), uR"({"host":"h","port":1})");
    const core::CoreTypePtr integer = RuntimeValues::RuntimeTypes::integerType().shared();
    const core::CoreTypePtr text = RuntimeValues::RuntimeTypes::stringType().shared();
    // The vector supplies the one field of Counts. The map has no entries, so a refusal of it can
    // only come from its declared key type and not from a key that was found.
    const std::vector<Value> noCounts{RuntimeValues::MapValue::make(RuntimeType::of(builtin("std.core.Map", {integer, text})))};
    const Value counts = program()->values().construct(*declared("Counts"), *run, noCounts);
    const struct {
        core::CoreTypePtr type;
        Value value;
        std::string message;
    } cases[] = {
        {declared("Endpoint"), Value::null(), "$: null is not allowed"},
        {declared("Settings"), endpoint, "$: expected Settings"},
        {builtin("std.core.List", {integer}), endpoint, "$: expected List"},
        {builtin("std.core.Map", {text, integer}), endpoint, "$: expected Map"},
        // Scalars and enums always name the root, wherever they sit.
        {integer, RuntimeValues::string(u"8080"), "$: expected Integer"},
        {RuntimeValues::RuntimeTypes::codePointType().shared(), Value::ofInteger(1), "$: expected CodePoint"},
        {level(), Value::ofInteger(1), "$: expected Level"},
        // Refused before the map is looked at, also when it is empty.
        {declared("Counts"), counts, "counts: configuration map key must be String"},
    };
    for (const auto& refused : cases) {
        EXPECT_EQ(refusal(refused.type, refused.value), refused.message);
    }
}

TEST(ConfigurationRuntimeTest, ShapeFailuresPassThroughUnchanged) {
    const testing::ProgramState run(program());
    // The value is null although the type is not nullable, which for Endpoint gives the message
    // about null. Expecting ShapeFailure here means that the shape of Set is resolved, and fails,
    // before the value is checked.
    EXPECT_THROW(static_cast<void>(flatten(builtin("std.core.Set", {RuntimeValues::RuntimeTypes::stringType().shared()}),
                                           Value::null())),
                 ShapeFailure);
}

TEST(ConfigurationRuntimeTest, PlansAreMadeOncePerType) {
    // The reference is used after this statement has ended, so it relies on the shape being kept
    // alive elsewhere and not only by the pointer returned here.
    const auto& shape = annotations().serialization().shape(RuntimeType::of(declared("Route")))->as<AggregateShape>();
    ConfigurationRuntime& runtime = annotations().configuration();
    const auto plan = runtime.plan(shape);
    // The second call must hand back the plan made by the first one, not an equivalent new plan.
    EXPECT_EQ(runtime.plan(shape), plan);
    // key is the position of the key field among the declared fields: name comes first in Route,
    // hence 0. The key is left out of fields, so of three declared fields two remain and pattern
    // moves up to fields[0].
    EXPECT_EQ(plan->key, 0U);
    // A wrong size has to stop the test, because fields[0] on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(plan->fields.size(), 2U);
    EXPECT_EQ(plan->fields[0].name, u"pattern");
}

TEST(ConfigurationRuntimeTest, KebabCaseSplitsWordsAtCaseChangesAndSeparators) {
    // A capital opens a word after a lowercase letter or a digit, and the last capital of a run
    // does so when a lowercase letter follows: HTTPServer splits before the S, giving http-server.
    // Digits stay with the word before them, as in ipv4-address. Neighbouring underscores give one
    // hyphen, also before a capital, as in some_Name. Leading underscores give nothing, so __ ends
    // up empty, while a trailing one leaves its hyphen. É shows that lowercasing is not limited to
    // ASCII.
    const struct {
        const char* name;
        std::u16string expected;
    } cases[] = {
        {"maxConnections", u"max-connections"}, {"HTTPServer", u"http-server"}, {"ipv4Address", u"ipv4-address"},
        {"value2X", u"value2-x"},               {"snake_case", u"snake-case"},   {"some__name", u"some-name"},
        {"some_Name", u"some-name"},            {"_leading", u"leading"},        {"trailing_", u"trailing-"},
        {"CreateDrop", u"create-drop"},         {"IN_PROGRESS", u"in-progress"}, {"Never", u"never"},
        {"__", u""},                            {"", u""},                       {"_Value", u"value"},
        {"ÉtatCivil", u"état-civil"},
    };
    for (const auto& named : cases) {
        EXPECT_EQ(kebab(named.name), named.expected) << named.name;
    }
}

}  // namespace
}  // namespace vesk::truffle
