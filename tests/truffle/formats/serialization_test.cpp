// Shapes, plans and annotation objects over a program compiled from Vesk
// text: the annotations steer them, so they are tested against real
// applications rather than hand-made tables.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/probe_program.hpp"
#include "support/failures.hpp"
#include "truffle/annotations/annotation_literals.hpp"
#include "truffle/annotations/host_class_mapping.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/formats/mapper_engine.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using vesk::truffle::testing::ProgramState;

using RuntimeValues::RuntimeType;
using RuntimeValues::RuntimeTypes::builtin;
using RuntimeValues::Value;

// The Vesk source compiled for this suite. Its declarations come in groups: annotations that
// differ in retention and inheritance, a class annotated with literals and references,
// serializable structs beside ones that must be refused, and generic classes for reflection. Field
// order matters: tests address fields by index, so Tagged must keep label before kinds, and
// Tuned's six fields must stay in their present order.
constexpr const char* probeText = R"(
import std.annotation.BinaryRetention
import std.annotation.FieldTarget
import std.annotation.IdentityField
import std.annotation.InheritedAnnotation
import std.annotation.RuntimeRetention
import std.annotation.TypeTarget
import std.serialization.SerialIgnore
import std.serialization.SerialName
import std.serialization.Serializable

public annotation Tagged implements TypeTarget, RuntimeRetention, InheritedAnnotation {
    let label: String
    let kinds: List<String>? = null
}
public annotation Plain implements TypeTarget, RuntimeRetention {
    let label: String
}
public annotation Binary implements TypeTarget, BinaryRetention {
    let label: String
}

@Tagged(label: "base", kinds: ["application/json"])
@Plain(label: "plain")
@Binary(label: "binary")
class Base {
}
class Middle extends Base {
}
class Leaf extends Middle {
}
@Tagged(label: "bare")
class Bare {
}

// Arguments of every literal kind and both reference kinds.
public annotation Tuned implements TypeTarget, RuntimeRetention {
    let ratio: Double
    let mask: Integer
    let least: Long
    let letter: CodePoint
    let color: Color
    let fields: List<Field<?, ?>>
}
@Tuned(ratio: 1.5, mask: 0x1F, least: -9223372036854775808L, letter: 'é', color: Color.Green,
       fields: [Point::y])
class TunedHost {
}

@Serializable
struct Point {
    let x: Integer
    let y: Integer
}
@Serializable
struct Node {
    let label: String
    let children: List<Node>
}
@Serializable
struct Box<T> {
    let item: T
}
@Serializable
@SerialName(name: "renamed-holder")
struct Holder {
    @SerialName(name: "first-point")
    let first: Point
    @SerialIgnore
    let cache: String?
}
@Serializable
struct IgnoredRequired {
    @SerialIgnore
    let cache: String
}
@Serializable
struct BlankField {
    @SerialName(name: "  ")
    let a: Integer
}
@Serializable
@SerialName(name: "")
struct BlankType {
    let a: Integer
}
@Serializable
struct Clash {
    @SerialName(name: "b")
    let a: Integer
    let b: Integer
}
@Serializable
struct ClashIgnored {
    @SerialName(name: "b")
    @SerialIgnore
    let a: Integer?
    let b: Integer
}
struct Unmarked {
    let x: Integer
}
@Serializable
struct Outer {
    let point: Point
    let inner: Unmarked
}
enum Color {
    Red,
    Green,
}
enum Figure {
    Dot,
    Circle(radius: Integer),
}
class Identity {
    let x: Integer = 0
}

public annotation Key implements IdentityField, RuntimeRetention {
}
public annotation Note implements FieldTarget, IdentityField, BinaryRetention {
}
class GenericParent<T> {
    @Key
    public let item: T? = null
}
class IntChild extends GenericParent<Integer> {
    @Note
    private let extra: Integer = 0
}
)";

const core::CoreProgramArtifact& artifact() {
    // Compiled on first use and then shared by the tests. It is kept apart from program() so that
    // a test can prepare a second program from the same artifact.
    static const core::CoreProgramArtifact compiled = runtime::probe::compileProbe(probeText);
    return compiled;
}

// The probe program, prepared once for the whole suite.
const std::shared_ptr<const PreparedProgram>& program() {
    // Lives until the process ends, and so do its caches. Shape and plan counts therefore carry
    // over from test to test, which is why the tests compare them with a count taken beforehand
    // instead of with zero.
    static const auto prepared = PreparedProgram::prepare(artifact(), standardIntrinsics());
    return prepared;
}

const ProgramAnnotationRuntime& annotations() {
    // Casting to a reference throws std::bad_cast if the program carries another kind of
    // annotation runtime, so a wrong setup fails at once. The result stays valid as long as the
    // static program does.
    return dynamic_cast<const ProgramAnnotationRuntime&>(*program()->annotations());
}

// These lookups stay within the probe's own module and package, so callers pass just the declared
// name.
GuestValueFactory::Key key(const std::string& name) { return {"probe", 1, "probe", name}; }

core::CoreTypePtr declared(const std::string& name, std::vector<core::CoreTypePtr> arguments = {}) {
    // The registered type supplies the constructor and the value category, and the arguments are
    // replaced by the caller's. declared("Box", {integer()}) thus gives Box<Integer>, while
    // declared("Box") leaves the arguments empty; their count is not checked here. The lookup is
    // for aggregates, so enums have to be fetched another way.
    const auto& bare = program()->values().requireAggregate(key(name)).type->as<core::CoreType::Declared>();
    return core::CoreType::Declared::make(bare.constructor(), std::move(arguments), bare.category(),
                                          core::CoreNullability::NON_NULL);
}

RuntimeType type(const std::string& name, std::vector<core::CoreTypePtr> arguments = {}) {
    return RuntimeType::of(declared(name, std::move(arguments)));
}

core::CoreTypePtr integer() { return RuntimeValues::RuntimeTypes::integerType().shared(); }
core::CoreTypePtr text() { return RuntimeValues::RuntimeTypes::stringType().shared(); }

RuntimeType container(const char* id, std::vector<core::CoreTypePtr> arguments) {
    // Types made here are non-null; a test that wants a nullable one calls asNullable on the
    // result.
    return builtin(id, std::move(arguments), core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL);
}

// Asks the shared program's runtime, so a shape built for one test is still cached for the next.
ShapePtr shape(RuntimeType of) { return annotations().serialization().shape(of); }

// Returns the failure so that a caller can check its code, message and path separately. If a shape
// comes back instead, the test is marked as failed and execution goes on.
ShapeFailure refusal(RuntimeType of) {
    try {
        static_cast<void>(shape(of));
        ADD_FAILURE() << "a shape for " << of->toString();
    } catch (const ShapeFailure& failure) {
        return failure;
    }
    // Reached only after the miss has been recorded; the blank failure merely satisfies the return
    // type.
    return ShapeFailure("", "", "");
}

TEST(SerializationShapeTest, BuiltinTypesGiveScalarsSequencesAndMaps) {
    const ShapePtr string = shape(RuntimeValues::RuntimeTypes::stringType());
    EXPECT_EQ(string->as<ScalarShape>().scalarKind(), ScalarKind::STRING);
    const ShapePtr nullable = shape(RuntimeType::of(text()->asNullable()));
    EXPECT_EQ(nullable->as<NullableShape>().value(), string);  // the non-null type's one shape
    EXPECT_EQ(shape(container("std.core.List", {text()}))->as<SequenceShape>().sequenceKind(), SequenceKind::LIST);
    EXPECT_EQ(shape(container("std.core.Array", {integer()}))->as<SequenceShape>().sequenceKind(),
              SequenceKind::ARRAY);
    // The temporary ShapePtr ends with this statement. The reference stays good because the
    // runtime's cache also owns the shape.
    const auto& map = shape(container("std.core.Map", {integer(), text()}))->as<MapShape>();
    EXPECT_EQ(map.key()->as<ScalarShape>().scalarKind(), ScalarKind::INTEGER);
    EXPECT_EQ(shape(RuntimeValues::RuntimeTypes::codePointType())->as<ScalarShape>().scalarKind(),
              ScalarKind::CODE_POINT);
}

TEST(SerializationShapeTest, RefusesTypesWithoutShapeWithTheirReason) {
    // Figure comes from the enum lookup, since type() covers aggregates. Its Circle variant
    // carries a radius, and that payload is what gets it refused.
    const RuntimeType enumeration = RuntimeType::of(program()->values().requireEnum(key("Figure")).type);
    // The reasons separate cases that look alike: Identity is refused for being a class, while
    // Unmarked is a struct that just lacks the annotation.
    const struct {
        RuntimeType type;
        std::string reason;
    } cases[] = {
        {container("std.core.Set", {text()}), "unsupported builtin serialization type"},
        {enumeration, "enum payload serialization is not supported"},
        {type("Identity"), "automatic serialization requires a value type"},
        {type("Unmarked"), "value type is not marked @Serializable"},
        {RuntimeType::of(core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL)),
         "unsupported serialization type"},
    };
    // The message is the reason, a colon and the type's text. The path is the root because the
    // refused type is itself the one asked for.
    for (const auto& refused : cases) {
        const ShapeFailure failure = refusal(refused.type);
        EXPECT_EQ(failure.code(), "VESK-SERIALIZATION-UNSUPPORTED-TYPE");
        EXPECT_EQ(base::messageOf(failure), refused.reason + ": " + refused.type->toString());
        EXPECT_EQ(failure.path(), "$");
    }
}

TEST(SerializationShapeTest, NamesComeFromSerialNameAndIgnoredFieldsStayWithoutShape) {
    const auto& holder = shape(type("Holder"))->as<AggregateShape>();
    EXPECT_EQ(holder.name(), "renamed-holder");
    // Ignored fields still take a slot, so the count is 2 and ordinals match the declaration.
    // SerialName replaces `name`, and the source name stays in coreName.
    ASSERT_EQ(holder.fields().size(), 2U);
    EXPECT_EQ(holder.fields()[0].name, "first-point");
    EXPECT_EQ(holder.fields()[0].coreName, "first");
    EXPECT_TRUE(holder.fields()[1].ignored);
    EXPECT_EQ(holder.fields()[1].shape, nullptr);
    // Lookup goes by serialized name and passes over ignored fields, so cache isn't found although
    // it is listed in fields().
    EXPECT_EQ(holder.field(u"cache"), nullptr);
    EXPECT_EQ(holder.field(u"first-point")->ordinal, 0);
    // A type met again is the one cached shape.
    EXPECT_EQ(holder.fields()[0].shape, shape(type("Point")));
}

TEST(SerializationShapeTest, RefusesBlankDuplicateAndNonNullIgnoredNames) {
    // Names are checked after SerialName is applied: in Clash, `a` is renamed to b and then
    // collides with the field already called b. A name made of two spaces counts as blank. The
    // name failures point at the type's root, while the nullability failure points at the field,
    // $.cache.
    const struct {
        std::string name;
        std::string code;
        std::string message;
        std::string path;
    } cases[] = {
        {"BlankField", "VESK-SERIALIZATION-NAME", "serialized field name is blank", "$"},
        {"BlankType", "VESK-SERIALIZATION-NAME", "serialized type name is blank", "$"},
        {"Clash", "VESK-SERIALIZATION-DUPLICATE-NAME", "duplicate serialized field name 'b'", "$"},
        {"IgnoredRequired", "VESK-SERIALIZATION-IGNORED-FIELD", "ignored field must be nullable", "$.cache"},
    };
    for (const auto& refused : cases) {
        const ShapeFailure failure = refusal(type(refused.name));
        // The row's name is added to the output because the rows share these lines.
        EXPECT_EQ(failure.code(), refused.code) << refused.name;
        EXPECT_EQ(base::messageOf(failure), refused.message) << refused.name;
        EXPECT_EQ(failure.path(), refused.path) << refused.name;
    }
    // An ignored field takes part in no duplicate check.
    EXPECT_EQ(shape(type("ClashIgnored"))->as<AggregateShape>().field(u"b")->ordinal, 1);
}

TEST(SerializationShapeTest, RecursiveTypeReachesItselfThroughADeferredShape) {
    const ShapePtr node = shape(type("Node"));
    // `node` holds the shape for the length of the test, so the reference to its child list stays
    // valid.
    const auto& children = node->as<AggregateShape>().fields()[1].shape->as<SequenceShape>();
    // While Node is being built its shape does not exist yet, so List<Node> gets a placeholder as
    // its element.
    ASSERT_EQ(children.element()->kind(), DataShape::Kind::Deferred);
    // Addresses are compared, not contents: the placeholder must lead back to the very same shape
    // object and not to a second Node.
    EXPECT_EQ(&resolve(*children.element()), node.get());
}

// The annotation runtime keeps every shape it built, and a layout holds that
// runtime: shapes must not hold their layouts, or no program whose values were
// ever written or read would be freed.
TEST(SerializationShapeTest, CachedShapesKeepNoProgramAlive) {
    // This test needs a program it can free. The shared one is held by a static and would not
    // expire.
    std::shared_ptr<const PreparedProgram> prepared = PreparedProgram::prepare(artifact(), standardIntrinsics());
    const std::weak_ptr<const PreparedProgram> held = prepared;
    // This reference and the two below it point into `prepared` and must not be used after the
    // reset.
    const auto& runtime = dynamic_cast<const ProgramAnnotationRuntime&>(*prepared->annotations());
    const auto& node = prepared->values().requireAggregate(key("Node"));
    const auto& bare = node.type->as<core::CoreType::Declared>();
    // The type is assembled by hand because declared() would take it from the shared program.
    const ShapePtr shape = runtime.serialization().shape(RuntimeType::of(core::CoreType::Declared::make(
        bare.constructor(), {}, bare.category(), core::CoreNullability::NON_NULL)));
    // While the program lives, the shape can reach its layout, which is the same object that the
    // value factory holds.
    EXPECT_EQ(shape->declared().layout(), node.info);
    // `shape` is still held at this point, so the expiry checked next shows that it doesn't own
    // the program, whether directly or through the layout.
    prepared.reset();
    EXPECT_TRUE(held.expired());
    // A shape kept past its program has no layout left to read objects by.
    EXPECT_EQ(vesk::testing::messageOf<base::StateError>([&] { return shape->declared().layout(); }),
              "serialization aggregate is not initialized");
}

TEST(SerializationShapeTest, InstantiationsOfOneGenericTypeAreShapedApart) {
    const ShapePtr integers = shape(type("Box", {integer()}));
    const ShapePtr texts = shape(type("Box", {text()}));
    // Were the cache keyed by the generic definition alone, the second request would return the
    // shape of Box<Integer>. Asking for both shows that the arguments are part of the key.
    EXPECT_NE(integers, texts);
    EXPECT_EQ(integers->as<AggregateShape>().fields()[0].shape->as<ScalarShape>().scalarKind(), ScalarKind::INTEGER);
    EXPECT_EQ(texts->as<AggregateShape>().fields()[0].shape->as<ScalarShape>().scalarKind(), ScalarKind::STRING);
}

TEST(SerializationShapeTest, FailedBuildLeavesTheCacheAsItWas) {
    SerializationRuntime& runtime = annotations().serialization();
    // Earlier tests may have filled the cache already, so the check is against this count.
    const std::size_t before = runtime.size();
    // Outer's Point field is finished before its Unmarked field fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The message names Unmarked, the nested type at fault, and not Outer, which was asked
        // for. The second pass shows that the failed build left nothing behind that would be
        // returned in place of a failure.
        const ShapeFailure failure = refusal(type("Outer"));
        EXPECT_EQ(base::messageOf(failure), "value type is not marked @Serializable: " + type("Unmarked")->toString());
        EXPECT_EQ(runtime.size(), before);
    }
}

TEST(MapperEngineTest, CachesOnePlanPerFormatTypeAndDirection) {
    MapperEngine& mapper = annotations().mapper();
    // The mapper belongs to the shared program, so counts are taken as differences. The sums below
    // also need Point to have no plan of its own yet: an earlier request for one in the same
    // process would turn the expected + 1 into + 0.
    const std::size_t readers = mapper.readerCount();
    const std::size_t writers = mapper.writerCount();
    const RuntimeType point = type("Point");
    const auto plan = mapper.writer(JacksonDataRuntime::json(), point);
    // The second request must give back the same plan object, so two calls raise the count by one.
    EXPECT_EQ(mapper.writer(JacksonDataRuntime::json(), point), plan);
    EXPECT_EQ(mapper.writerCount(), writers + 1);
    // Reader and writer plans are counted apart: this call raises the reader count and leaves the
    // writer count at + 1, as the final sum confirms.
    static_cast<void>(mapper.reader(JacksonDataRuntime::json(), point));
    EXPECT_EQ(mapper.readerCount(), readers + 1);
    // The format is part of the key as well. One JSON and one YAML plan for the same type make up
    // the + 2.
    EXPECT_NE(mapper.writer(JacksonDataRuntime::yaml(), point), plan);
    EXPECT_EQ(mapper.writerCount(), writers + 2);
}

TEST(MapperEngineTest, ShapeFailuresTakeTheFormatsPrefixAndCacheNothing) {
    MapperEngine& mapper = annotations().mapper();
    const std::size_t writers = mapper.writerCount();
    // The word SERIALIZATION in the shape failure's code gives way to the format: for Clash,
    // VESK-SERIALIZATION-DUPLICATE-NAME becomes VESK-JSON-DUPLICATE-NAME or
    // VESK-YAML-DUPLICATE-NAME.
    const struct {
        const JacksonDataRuntime& format;
        std::string type;
        std::string code;
    } cases[] = {
        {JacksonDataRuntime::json(), "Unmarked", "VESK-JSON-UNSUPPORTED-TYPE"},
        {JacksonDataRuntime::json(), "Clash", "VESK-JSON-DUPLICATE-NAME"},
        {JacksonDataRuntime::yaml(), "Clash", "VESK-YAML-DUPLICATE-NAME"},
    };
    for (const auto& refused : cases) {
        // Asking twice shows that the failure repeats and isn't hidden by something stored on the
        // first try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                static_cast<void>(mapper.writer(refused.format, type(refused.type)));
                ADD_FAILURE() << "a plan for " << refused.type;
            } catch (const FormatFailure& failure) {
                EXPECT_EQ(failure.code(), refused.code);
                EXPECT_EQ(failure.path(), "$");
                EXPECT_EQ(failure.location(), FormatLocation::start());
            }
        }
    }
    // Six failed requests, two for each of the three rows, must leave the count untouched.
    EXPECT_EQ(mapper.writerCount(), writers);
}

TEST(MapperEngineTest, ReaderAndWriterPlansRoundTripGuestValues) {
    const ProgramState run(program());
    const auto type = container("std.core.List", {declared("Point")});
    const auto reader = annotations().mapper().reader(JacksonDataRuntime::json(), type);
    const auto writer = annotations().mapper().writer(JacksonDataRuntime::json(), type);
    // Written without spaces and with the fields in declaration order, so that the writer's output
    // can be compared with it character by character.
    const std::u16string source = uR"([{"x":1,"y":-2},{"x":3,"y":4}])";
    // Reading makes guest values and so takes the value factory and a run's state; writing below
    // needs just the finished value.
    const Value points = reader->read(source, program()->values(), *run);
    ASSERT_EQ(points.kind(), RuntimeValues::ValueKind::List);
    EXPECT_EQ(points.as<RuntimeValues::ListValue>().list().size(), 2U);
    EXPECT_EQ(writer->write(points), source);
    // A list of another element type is not this shape's value.
    const Value other = RuntimeValues::ListValue::make(container("std.core.List", {integer()}), std::vector<Value>{});
    try {
        // The list is empty, so no element can be at fault: the refusal comes from the list's own
        // type, List<Integer> where List<Point> is expected.
        static_cast<void>(writer->write(other));
        ADD_FAILURE() << "wrote a list of integers as points";
    } catch (const FormatFailure& failure) {
        EXPECT_EQ(failure.code(), "VESK-JSON-TYPE");
        EXPECT_EQ(base::messageOf(failure), "expected List");
    }
}

TEST(AnnotationObjectTest, InheritedAnnotationIsOneObjectPerRunForTheTypeAndItsDescendants) {
    const ProgramState run(program());
    const auto tagged = declared("Tagged");
    // Leaf carries no Tagged itself; it is found by way of Middle on Base, two steps up.
    const Value leaf = annotations().annotation(*declared("Leaf"), *tagged, *run);
    ASSERT_EQ(leaf.kind(), RuntimeValues::ValueKind::Object);
    // The check is for identity, not equality: within a run, Base and its descendant Leaf share
    // the object made for Base's application.
    EXPECT_TRUE(leaf.sameReference(annotations().annotation(*declared("Base"), *tagged, *run)));
    // The layout of Tagged supplies the field keys. Index 0 is label and index 1 is kinds, in
    // declaration order.
    const auto& info = program()->values().requireAggregate(*tagged).info;
    const auto& object = leaf.as<RuntimeValues::ObjectValue>();
    EXPECT_EQ(object.rawField(info->fields()[0].key(), info).as<RuntimeValues::StringValue>().text(), u"base");
    const Value kinds = object.rawField(info->fields()[1].key(), info);
    ASSERT_EQ(kinds.kind(), RuntimeValues::ValueKind::List);
    EXPECT_EQ(kinds.as<RuntimeValues::ListValue>().list().get(0).as<RuntimeValues::StringValue>().text(),
              u"application/json");
    // An argument left out is supplied as null, not defaulted.
    const Value bare = annotations().annotation(*declared("Bare"), *tagged, *run);
    EXPECT_EQ(bare.as<RuntimeValues::ObjectValue>().rawField(info->fields()[1].key(), info).kind(),
              RuntimeValues::ValueKind::Null);
    // Another run makes its own object.
    const ProgramState other(program());
    // Both runs use the same program, so the separate object comes from the run's state and not
    // from a fresh compilation.
    EXPECT_FALSE(leaf.sameReference(annotations().annotation(*declared("Leaf"), *tagged, *other)));
}

TEST(AnnotationObjectTest, LiteralsAndReferencesBecomeValuesOfTheirTypes) {
    const ProgramState run(program());
    const auto tuned = declared("Tuned");
    const Value made = annotations().annotation(*declared("TunedHost"), *tuned, *run);
    ASSERT_EQ(made.kind(), RuntimeValues::ValueKind::Object);
    const auto& info = program()->values().requireAggregate(*tuned).info;
    const auto& object = made.as<RuntimeValues::ObjectValue>();
    // Reads a field by its place in Tuned: 0 ratio, 1 mask, 2 least, 3 letter, 4 color, 5 fields.
    // Inserting a field in the Vesk text would shift these.
    const auto field = [&](std::size_t index) { return object.rawField(info->fields()[index].key(), info); };
    EXPECT_EQ(field(0).asDouble(), 1.5);
    // The source writes the mask as 0x1F, which is 1 * 16 + 15 = 31.
    EXPECT_EQ(field(1).asInteger(), 31);
    // The sign has to be taken into account when the digits are read, as 9223372036854775808
    // without it is one above the largest Long.
    EXPECT_EQ(field(2).asLong(), INT64_MIN);
    EXPECT_TRUE(RuntimeValues::equal(field(3), RuntimeValues::CodePointValue::of(0xE9)));
    ASSERT_EQ(field(4).kind(), RuntimeValues::ValueKind::Enum);
    EXPECT_EQ(field(4).as<RuntimeValues::EnumValue>().variantKey(), u"Green");
    const auto& fields = field(5).as<RuntimeValues::ListValue>().list();
    ASSERT_EQ(fields.size(), 1U);
    // The reference Point::y arrives as a reflected field value that knows its name and its owner
    // type.
    const auto& y = fields.get(0).as<RuntimeValues::FieldValue>();
    EXPECT_EQ(y.name(), "y");
    EXPECT_EQ(y.ownerType(), RuntimeType::of(declared("Point")));
}

TEST(AnnotationLiteralTest, MalformedTextFailsNamingItsType) {
    struct Case {
        std::string type;
        std::string text;
    };
    // Near misses for the types: 2147483648 is INT32_MAX + 1, 0x is a prefix with no digits, 12abc
    // starts as a number but doesn't end as one, 1e39 is above the largest Float of about 3.4e38,
    // and ab is two code points where one is needed.
    const Case cases[] = {{"std.core.Integer", "2147483648"}, {"std.core.Integer", "0x"},
                          {"std.core.Integer", "1.5"},        {"std.core.Long", "12abc"},
                          {"std.core.Float", "1e39"},         {"std.core.Double", "one"},
                          {"std.core.Boolean", "yes"},        {"std.core.CodePoint", "ab"}};
    for (const Case& c : cases) {
        try {
            static_cast<void>(AnnotationLiterals::value(c.type, c.text));
            ADD_FAILURE() << c.type << " " << c.text;
        } catch (const base::StateError& failure) {
            // The message uses the short type name. In std.core.Integer, rfind finds the dot
            // before Integer and + 1 steps past it.
            EXPECT_EQ(base::messageOf(failure), "annotation literal is malformed: " +
                                                    c.type.substr(c.type.rfind('.') + 1) + " '" + c.text + "'");
        }
    }
    // The lower end is accepted although the same digits without the sign are refused above, so
    // the range applies to the signed value.
    EXPECT_EQ(AnnotationLiterals::value("std.core.Integer", "-2147483648").asInteger(), INT32_MIN);
    // A Double literal needs neither a fraction nor an exponent.
    EXPECT_EQ(AnnotationLiterals::value("std.core.Double", "1").asDouble(), 1.0);
    // The language writes no Float literal; a program artifact may hold one.
    const Value ratio = AnnotationLiterals::value("std.core.Float", "0.1");
    EXPECT_EQ(ratio.kind(), RuntimeValues::ValueKind::Float);
    EXPECT_EQ(ratio.asFloat(), 0.1F);
}

TEST(AnnotationObjectTest, OnlyInheritedRuntimeAnnotationsBecomeObjects) {
    const ProgramState run(program());
    // Not inherited: the child has none.
    EXPECT_EQ(annotations().annotation(*declared("Leaf"), *declared("Plain"), *run).kind(),
              RuntimeValues::ValueKind::Null);
    // The class that carries Plain does get an object, so the null for Leaf comes from the lack of
    // inheritance and not from an application that went unrecorded.
    EXPECT_EQ(annotations().annotation(*declared("Base"), *declared("Plain"), *run).kind(),
              RuntimeValues::ValueKind::Object);
    // Binary retention: no object, though the application is recorded.
    const auto binary = program()->values().requireAggregate(key("Binary")).info->definition();
    const auto base = program()->values().requireAggregate(key("Base")).info->definition();
    EXPECT_EQ(annotations().annotation(*declared("Base"), *declared("Binary"), *run).kind(),
              RuntimeValues::ValueKind::Null);
    // This query works on definitions and finds the binary application that annotation() has just
    // answered with null, together with the definition that carries it.
    const auto recorded = annotations().typeAnnotation(binary, base);
    // Stops the test before the dereference below when there is no record.
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->carrier, base);
    const auto parameter = core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL);
    // A type parameter is no declared type and so is an argument error, in contrast to the null
    // given for an annotation that a type doesn't have.
    EXPECT_THROW(static_cast<void>(annotations().annotation(*parameter, *declared("Plain"), *run)), base::ArgumentError);
}

// Runs an action that must throw ArgumentError and returns its message for comparison. Exceptions
// of another type pass through to the calling test and fail it there.
template <typename Action>
std::string argumentFailure(Action action) {
    try {
        static_cast<void>(action());
        ADD_FAILURE() << "no failure";
    } catch (const base::ArgumentError& failure) {
        return base::messageOf(failure);
    }
    return {};
}

// A declared type of a program definition named `name` in package `packageName`.
core::CoreTypePtr named(const std::string& packageName, const std::string& name, core::CoreValueCategory category) {
    // Standard library interfaces are out of reach for declared(), which looks up aggregates of
    // the probe package, so this searches the program's definition table and takes the first
    // match. The category is the caller's claim and isn't checked against the definition.
    for (const core::CoreDefinitionRecord& record : program()->tables()->definitions()) {
        // Aggregates and interfaces yield a name; the other kinds give null and are skipped. The
        // switch lists the kinds without a default, so a compiler can warn when a new one is
        // added.
        const auto* nominal = [&]() -> const core::CoreNominalTypeKey* {
            switch (record.definition()->kind()) {
                case core::CoreDefinition::Kind::Aggregate:
                    return &record.definition()->as<core::CoreDefinition::Aggregate>().nominalType();
                case core::CoreDefinition::Kind::Interface:
                    return &record.definition()->as<core::CoreDefinition::Interface>().nominalType();
                case core::CoreDefinition::Kind::Enum:
                case core::CoreDefinition::Kind::MethodSignature:
                case core::CoreDefinition::Kind::Callable:
                case core::CoreDefinition::Kind::BuiltinConformance: return nullptr;
            }
            // Covers a kind value outside the listed ones; without it the lambda would have a path
            // with no return.
            return nullptr;
        }();
        // Package and name must both match, since two packages may declare the same name.
        if (nominal != nullptr && nominal->packageName() == packageName && nominal->name() == name) {
            // The type refers to the definition by its id and gets no type arguments, which suits
            // the non-generic interfaces looked up here.
            return core::CoreType::Declared::make(
                core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(record.id())), {},
                category, core::CoreNullability::NON_NULL);
        }
    }
    throw base::StateError("no definition " + name);
}

RuntimeType fieldList(core::CoreTypePtr owner) {
    // Gives List<Field<owner, Integer>>. The second argument is fixed and doesn't follow the types
    // of the fields that are listed.
    const RuntimeType field = builtin("std.core.Field", {std::move(owner), integer()},
                                      core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL);
    return container("std.core.List", {field.shared()});
}

// The field values of a list, which must outlive them.
std::vector<const RuntimeValues::FieldValue*> fieldsOf(const Value& list) {
    std::vector<const RuntimeValues::FieldValue*> fields;
    for (const Value& field : list.as<RuntimeValues::ListValue>().list().elements()) {
        fields.push_back(&field.as<RuntimeValues::FieldValue>());
    }
    return fields;
}

TEST(ReflectionTest, FieldsOfASubclassIncludeInheritedOnesWithTheParentsArgumentsSubstituted) {
    const auto child = declared("IntChild");
    const Value list = annotations().fields(*child, fieldList(child).type());
    const auto fields = fieldsOf(list);
    // The parent's field comes first and the class's own after it, so index 0 is item and index 1
    // is extra throughout the reflection tests.
    ASSERT_EQ(fields.size(), 2U);
    EXPECT_EQ(fields[0]->name(), "item");
    // The owner type is the class that was reflected, IntChild, while owner() leads to the
    // definition that declares the field, GenericParent.
    EXPECT_EQ(fields[0]->ownerType(), RuntimeType::of(child));
    EXPECT_EQ(fields[0]->owner().representative(), program()->values().requireAggregate(key("GenericParent")).info->definition());
    // The field is declared as T?. With T bound to Integer by the extends clause it becomes
    // Integer?, keeping its nullability.
    EXPECT_EQ(fields[0]->fieldType(), RuntimeType::of(integer()->asNullable()));
    EXPECT_EQ(fields[1]->name(), "extra");
    // Private fields are listed as well; publicField is what tells them apart.
    EXPECT_TRUE(annotations().publicField(*fields[0]));
    EXPECT_FALSE(annotations().publicField(*fields[1]));
}

TEST(ReflectionTest, FieldAnnotationsCountWhenTheyImplementTheRequestedTypeAtRuntime) {
    const auto child = declared("IntChild");
    const Value list = annotations().fields(*child, fieldList(child).type());
    const auto fields = fieldsOf(list);
    // IdentityField is an interface, hence the search by package and name and the polymorphic
    // category.
    const auto identity = named("std.annotation", "IdentityField", core::CoreValueCategory::POLYMORPHIC);
    // Key implements IdentityField, so asking for the interface finds it just as asking for Key
    // itself does.
    EXPECT_TRUE(annotations().hasFieldAnnotation(*fields[0], *identity));
    EXPECT_TRUE(annotations().hasFieldAnnotation(*fields[0], *declared("Key")));
    // Binary retention never counts.
    EXPECT_FALSE(annotations().hasFieldAnnotation(*fields[1], *identity));
    // Integer is no annotation type, and the answer is false and not a failure.
    EXPECT_FALSE(annotations().hasFieldAnnotation(*fields[0], *integer()));
}

TEST(ReflectionTest, FieldsAreReadWrittenAndCopiedThroughTheFieldWritePath) {
    const ProgramState run(program());
    const auto child = declared("IntChild");
    const Value list = annotations().fields(*child, fieldList(child).type());
    const auto fields = fieldsOf(list);
    // Both instances start with extra at 0, so the 5 read from the target later can only have come
    // from the copy.
    const Value target = program()->values().construct(*child, *run, {});
    const Value source = program()->values().construct(*child, *run, {});
    // The field is private, and reflection still writes it.
    annotations().writeField(*fields[1], source, Value::ofInteger(5), *run);
    EXPECT_EQ(annotations().readField(*fields[1], source, *run).asInteger(), 5);
    // The target comes before the source: the target's 0 is replaced by the source's 5.
    annotations().copyField(*fields[1], target, source, *run);
    EXPECT_EQ(annotations().readField(*fields[1], target, *run).asInteger(), 5);
    // The inherited nullable field takes null.
    annotations().writeField(*fields[0], target, Value::null(), *run);

    const auto point = declared("Point");
    // Arguments follow the field order, so x is 1 and y is 2.
    const Value value = program()->values().construct(*point, *run, std::vector{Value::ofInteger(1), Value::ofInteger(2)});
    const Value pointList = annotations().fields(*point, fieldList(point).type());
    const auto pointFields = fieldsOf(pointList);
    // The rows split the checks. A String or a null for extra, whose type is a non-null Integer,
    // fails on the value. Copying into a Point fails on the target, because it is a struct and not
    // a class. Reading IntChild's field from a Point, or copying it from a plain integer, fails on
    // the receiver. The actions capture by reference and run further down in this same test, while
    // what they use still exists.
    const struct {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { annotations().writeField(*fields[1], target, RuntimeValues::string(u"x"), *run); },
         "field value does not match its declared type"},
        {[&] { annotations().writeField(*fields[1], target, Value::null(), *run); },
         "field value does not match its declared type"},
        {[&] { annotations().copyField(*pointFields[0], value, value, *run); },
         "field writing requires a mutable class target"},
        {[&] { static_cast<void>(annotations().readField(*fields[1], value, *run)); },
         "field receiver does not match its declaring type"},
        {[&] { annotations().copyField(*fields[1], target, Value::ofInteger(1), *run); },
         "field receiver does not match its declaring type"},
    };
    for (const auto& refused : cases) {
        EXPECT_EQ(argumentFailure([&] {
                      refused.action();
                      return 0;
                  }),
                  refused.message);
    }
}

TEST(ReflectionTest, FieldsRefuseTypesThatAreNoClassOrValueType) {
    // The rows fail on three different questions: a type parameter isn't declared, Integer is no
    // aggregate, and Key is an aggregate but an annotation, which is neither a class nor a value
    // type.
    const struct {
        core::CoreTypePtr type;
        std::string message;
    } cases[] = {
        {integer(), "fields require an aggregate type"},
        {declared("Key"), "fields require a class or value type"},
        {core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL), "reflected type must be declared"},
    };
    for (const auto& refused : cases) {
        try {
            // The list type is a well-formed one made for Point, so that the refusal can be put
            // down to the reflected type.
            static_cast<void>(annotations().fields(*refused.type, fieldList(declared("Point")).type()));
            ADD_FAILURE() << "fields of " << refused.type->toString();
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(base::messageOf(failure), refused.message);
        }
    }
}

TEST(ReflectionTest, DisplayNamesAreSimpleNamesWithArgumentsAndNullability) {
    // Built apart because it is nested in the Map row, which shows that arguments are named by the
    // same rule at depth.
    const auto list = container("std.core.List", {integer()}).shared();
    // Package names are dropped, so std.core.List shows as List, and the question mark of a
    // nullable type follows the closing bracket.
    const struct {
        core::CoreTypePtr type;
        std::string text;
    } cases[] = {
        {container("std.core.List", {text()}).shared()->asNullable(), "List<String>?"},
        {container("std.core.Map", {text(), list}).shared()->asNullable(), "Map<String, List<Integer>>?"},
        {declared("Box", {integer()}), "Box<Integer>"},
    };
    for (const auto& named : cases) {
        EXPECT_EQ(annotations().displayName(*named.type), named.text);
    }
}

// Names a declaration for the host class mapping. The module is derived from the package: probe
// belongs to the probe's module, and any other package is taken as the standard library's.
HostClassReference nominal(const std::string& packageName, const std::string& name) {
    return {.builtinId = {}, .module = coordinates::ModuleCoordinate(packageName == "probe" ? "probe" : "std", 1),
            .packageName = packageName, .name = name};
}

TEST(HostClassMappingTest, TypesMapToReferencesWithoutArgumentsAndBack) {
    const HostClassMapping mapping(annotations());
    EXPECT_EQ(mapping.classReference(*container("std.core.List", {text()}).shared()).builtinId, "std.core.List");
    // The Integer argument is missing from the reference, as Java classes are erased at run time
    // and can't carry it.
    EXPECT_EQ(mapping.classReference(*declared("Box", {integer()})), nominal("probe", "Box"));
    EXPECT_EQ(*mapping.reflectedType({.builtinId = "std.core.String", .module = {}, .packageName = {}, .name = {}}),
              *text());
    // On the way back the lost argument has to be filled in, because Box takes one. The mapping
    // puts in an argument of kind Special and doesn't guess Integer.
    const auto box = mapping.reflectedType(nominal("probe", "Box"));
    ASSERT_EQ(box->as<core::CoreType::Declared>().arguments().size(), 1U);
    EXPECT_EQ(box->as<core::CoreType::Declared>().arguments()[0]->kind(), core::CoreType::Kind::Special);
    const auto parameter = core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL);
    EXPECT_EQ(argumentFailure([&] { return mapping.classReference(*parameter); }),
              "Vesk type has no Java class mapping: " + parameter->toString());
    // A builtin id isn't enough in this direction: List is refused, whereas String above is
    // accepted.
    EXPECT_EQ(argumentFailure([&] {
                  return mapping.reflectedType({.builtinId = "std.core.List", .module = {}, .packageName = {}, .name = {}});
              }),
              "Java class maps to an unavailable Vesk builtin: std.core.List");
    // Just the start is compared; the rest of the message spells out the reference.
    EXPECT_TRUE(argumentFailure([&] { return mapping.reflectedType(nominal("probe", "Absent")); })
                    .starts_with("Java class maps to an unavailable Vesk declaration: Nominal[module="));
}

TEST(HostClassMappingTest, ReturnedObjectsTakeTheFirstFittingConcreteCandidate) {
    const HostClassMapping mapping(annotations());
    const auto parentOfIntegers = declared("GenericParent", {integer()});
    const std::vector<HostClassReference> child{nominal("probe", "IntChild")};
    // The candidate names a class without arguments. IntChild needs none, so it is taken as it
    // stands and not widened to the expected GenericParent<Integer>.
    EXPECT_EQ(*mapping.referenceType(parentOfIntegers, child), *declared("IntChild"));
    // The expected type's arguments when their count fits.
    EXPECT_EQ(*mapping.referenceType(parentOfIntegers, std::vector{nominal("probe", "GenericParent")}),
              *parentOfIntegers);
    // The candidate is the same as above, but its parent is bound to Integer, so an expected
    // GenericParent<String> rules it out.
    EXPECT_TRUE(argumentFailure([&] { return mapping.referenceType(declared("GenericParent", {text()}), child); })
                    .starts_with("Java reference has no concrete Vesk implementation for "));
    // An interface the expected type does not accept.
    const std::vector<HostClassReference> interface{nominal("std.annotation", "IdentityField")};
    // The expected type is a class, and an object known just by an interface gives no ground for
    // treating it as an IntChild.
    EXPECT_TRUE(argumentFailure([&] { return mapping.referenceType(declared("IntChild"), interface); })
                    .starts_with("Java reference has no concrete Vesk implementation for "));
}

TEST(HostClassMappingTest, HostObjectsOfBoundInterfacesTakeTheNearestInterfaceTheExpectedTypeAccepts) {
    const HostClassMapping mapping(annotations());
    // The widest expected type in the table. Rows that use it show how candidates are ranked when
    // the expected type rules none of them out.
    const auto any = builtin("std.core.Any", {}, core::CoreValueCategory::POLYMORPHIC, core::CoreNullability::NON_NULL)
                         .shared();
    const auto identity = named("std.annotation", "IdentityField", core::CoreValueCategory::POLYMORPHIC);
    const auto target = named("std.annotation", "FieldTarget", core::CoreValueCategory::POLYMORPHIC);
    const HostClassReference identityReference = nominal("std.annotation", "IdentityField");
    const HostClassReference targetReference = nominal("std.annotation", "FieldTarget");
    // In the third row IdentityField is accepted as a FieldTarget, and the result is still the
    // nearer type, IdentityField. The next two rows pass the same candidates and get different
    // answers: with Any expected the first one wins, while with IdentityField expected FieldTarget
    // is passed over. In the last row the class IntChild wins although an interface stands before
    // it.
    const struct {
        const char* name;
        core::CoreTypePtr expected;
        std::vector<HostClassReference> candidates;
        core::CoreTypePtr type;
    } cases[] = {
        {"the expected interface itself", identity, {identityReference}, identity},
        {"a wider expected type", any, {identityReference}, identity},
        {"a wider expected interface", target, {identityReference}, identity},
        // Candidates come nearest first: of two interfaces the first accepted.
        {"two interfaces, expected wider", any, {targetReference, identityReference}, target},
        {"two interfaces, expected the second", identity, {targetReference, identityReference}, identity},
        {"a bound class of its own", any, {identityReference, nominal("probe", "IntChild")}, declared("IntChild")},
    };
    for (const auto& row : cases) {
        // Both sides are dereferenced to compare the types themselves, since equal types may be
        // separate objects. The row's name identifies a mismatch.
        EXPECT_EQ(*mapping.referenceType(row.expected, row.candidates), *row.type) << row.name;
    }
}

}  // namespace
}  // namespace vesk::truffle
