/*
 * Supplies the data-format tests with ready-made shapes and with short calls that write and read
 * text in either format. Small factories wrap the library's make functions; Shapes uses them to
 * build one set of types, and the object and sequence helpers build values for such types.
 * encodeText and decodeText then pick the JSON or YAML runtime by name and run it over a shape and
 * a value or text. A Shapes must outlive its object values, because they hold the bare address of
 * their shape.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/formats/data_value.hpp"
#include "truffle/formats/shape_reader.hpp"
#include "truffle/formats/shape_writer.hpp"

// Shapes and helpers shared by the data-format tests.
namespace vesk::truffle::testing {

inline ShapePtr scalar(ScalarKind kind) { return ScalarShape::make(kind); }
inline ShapePtr nullable(ShapePtr value) { return NullableShape::make(std::move(value)); }
inline ShapePtr list(ShapePtr element) { return SequenceShape::make(SequenceKind::LIST, std::move(element)); }
inline ShapePtr array(ShapePtr element) { return SequenceShape::make(SequenceKind::ARRAY, std::move(element)); }
inline ShapePtr map(ShapePtr key, ShapePtr value) { return MapShape::make(std::move(key), std::move(value)); }

inline FieldShape field(std::int32_t ordinal, std::string name, ShapePtr shape) {
    // A null shape marks an ignored field, as with Secret's cache. The test for null comes before
    // the move in the braces, whose initializers run left to right; the other way round it would
    // see an emptied pointer. The name is given twice, so serialized and source names are equal
    // here.
    return {ordinal, name, name, shape == nullptr, std::move(shape)};
}

// The shapes of the tests' types.
struct Shapes {
    // Members are initialized in the order of declaration, and later ones copy earlier pointers:
    // item needs string and integer, integerLists needs integers. A shape must stay below those it
    // is built from.
    ShapePtr string = scalar(ScalarKind::STRING);
    ShapePtr boolean = scalar(ScalarKind::BOOLEAN);
    ShapePtr integer = scalar(ScalarKind::INTEGER);
    ShapePtr longValue = scalar(ScalarKind::LONG);
    ShapePtr floatValue = scalar(ScalarKind::FLOAT);
    ShapePtr doubleValue = scalar(ScalarKind::DOUBLE);
    ShapePtr codePoint = scalar(ScalarKind::CODE_POINT);
    // Status { Active, Inactive }
    std::shared_ptr<const EnumShape> status = EnumShape::make("Status", {"Active", "Inactive"});
    // Item { id: Integer, note: String? }
    std::shared_ptr<const AggregateShape> item =
        AggregateShape::make("Item", {field(0, "id", integer), field(1, "note", nullable(string))});
    // Secret { id: Integer, @SerialIgnore cache: String? }
    std::shared_ptr<const AggregateShape> secret =
        AggregateShape::make("Secret", {field(0, "id", integer), field(1, "cache", nullptr)});
    std::shared_ptr<const AggregateShape> empty = AggregateShape::make("Empty", {});
    ShapePtr counts = map(string, integer);
    // Integer keys make a map that JSON refuses, since its mapping keys must be String.
    ShapePtr byNumber = map(integer, string);
    ShapePtr integers = list(integer);
    ShapePtr integerArray = array(integer);
    ShapePtr strings = list(string);
    ShapePtr longs = list(longValue);
    ShapePtr doubles = list(doubleValue);
    ShapePtr integerLists = list(integers);
    // Node { name: String, children: List<Node> }, recursive through a
    // deferred shape.
    std::shared_ptr<const AggregateShape> node = makeNode();
    // A record of every scalar, for round trips.
    std::shared_ptr<const AggregateShape> record = AggregateShape::make(
        "Record", {field(0, "s", string), field(1, "b", boolean), field(2, "i", integer), field(3, "l", longValue),
                   field(4, "f", floatValue), field(5, "d", doubleValue), field(6, "c", codePoint),
                   field(7, "e", status), field(8, "m", counts), field(9, "n", nullable(integers))});

private:
    std::shared_ptr<const AggregateShape> makeNode() {
        const auto deferred = DeferredShape::make();
        auto shape = AggregateShape::make("Node", {field(0, "name", string), field(1, "children", list(deferred))});
        // The child list had to be given a placeholder because the Node shape did not exist yet.
        // Resolving it closes the cycle and must happen before the shape is used.
        deferred->resolve(shape);
        return shape;
    }
};

inline const JacksonDataRuntime& runtimeOf(std::string_view format) {
    // Any name other than JSON selects YAML, so a misspelt format isn't reported here.
    return format == "JSON" ? JacksonDataRuntime::json() : JacksonDataRuntime::yaml();
}

inline DataValue decodeText(std::string_view format, const DataShape& shape, std::string_view utf8) {
    DataValueModel model;
    return decodeUtf8(runtimeOf(format), utf8, shape, model);
}

inline std::string encodeText(std::string_view format, const DataShape& shape, const DataValue& value) {
    DataValueModel model;
    return encodeUtf8(runtimeOf(format), value, shape, model);
}

inline DataValue object(const AggregateShape& shape, std::vector<DataValue> fields) {
    // Stores the shape's address without a share in its ownership, and expects `fields` in ordinal
    // order.
    return DataValue::Object{&shape, std::move(fields)};
}

inline DataValue sequence(SequenceKind kind, std::vector<DataValue> elements) {
    return DataValue::Sequence{kind, std::move(elements)};
}

}  // namespace vesk::truffle::testing
