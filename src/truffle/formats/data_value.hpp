/*
 * Holds a structured value as one variant and gives the engines a model through which to build and
 * inspect it. On reading, scalars are wrapped directly, sequences and objects take over finished
 * vectors, and maps grow in a MapBuilder until finish turns them into a value. On writing, the
 * model hands back typed views of the content. Enum and object values keep a bare pointer to their
 * shape, so the shape must outlive them.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "truffle/formats/data_shape.hpp"

// The data-format frame's own structured value: what the engines read into
// and write from where no guest values are at hand (tools, tests, fuzzing).
// Objects and enum values name the shape they were made for, which stands for
// their type; a writer refuses an object of another shape like a guest object
// of another type.
namespace vesk::truffle {

// Holds one alternative of Content at a time, and nested values are owned through the vectors
// inside Sequence, Map and Object. Copying a value therefore copies its whole subtree, but not the
// shapes it points to.
class DataValue {
public:
    // A type of its own, so a code point is never equal to an integer of the same number.
    struct CodePoint {
        char32_t value;
        friend bool operator==(const CodePoint&, const CodePoint&) = default;
    };
    // Equal when the shape is the same object and the ordinal matches; the key texts are not
    // compared.
    struct Enum {
        const EnumShape* shape;
        std::size_t variant;
        friend bool operator==(const Enum&, const Enum&) = default;
    };
    struct Sequence {
        SequenceKind kind;
        std::vector<DataValue> elements;
        friend bool operator==(const Sequence& a, const Sequence& b);
    };
    struct Map {
        std::vector<std::pair<DataValue, DataValue>> entries;  // in insertion order
        friend bool operator==(const Map& a, const Map& b);
    };
    struct Object {
        const AggregateShape* shape;
        std::vector<DataValue> fields;  // by ordinal
        friend bool operator==(const Object& a, const Object& b);
    };
    using Content = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::u16string,
                                 CodePoint, Enum, Sequence, Map, Object>;

    DataValue() noexcept = default;  // null
    template <typename T>
        requires std::is_constructible_v<Content, T&&>
    DataValue(T&& content) : content_(std::forward<T>(content)) {}

    [[nodiscard]] const Content& content() const noexcept { return content_; }
    // Gives null when another alternative is held and converts nothing: a value holding the
    // std::int32_t 5 has no std::int64_t to give.
    template <typename T>
    [[nodiscard]] const T* get() const noexcept {
        return std::get_if<T>(&content_);
    }
    [[nodiscard]] bool isNull() const noexcept { return std::holds_alternative<std::monostate>(content_); }

    // Compares the alternative first, then its content: the std::int32_t 1 differs from the
    // std::int64_t 1, and a floating-point NaN is not equal to itself. containsKey relies on this
    // for map keys.
    friend bool operator==(const DataValue&, const DataValue&) = default;

private:
    Content content_;
};

// Defined here, where DataValue is complete.
inline bool operator==(const DataValue::Sequence& a, const DataValue::Sequence& b) {
    return a.kind == b.kind && a.elements == b.elements;
}
// Order counts: entries a, b and entries b, a make different maps even with the same values.
inline bool operator==(const DataValue::Map& a, const DataValue::Map& b) { return a.entries == b.entries; }
// Shapes are compared by address, so objects made for two separately built shapes differ even if
// their fields agree.
inline bool operator==(const DataValue::Object& a, const DataValue::Object& b) {
    return a.shape == b.shape && a.fields == b.fields;
}

// The value model of the engines over DataValue (shape_reader.hpp,
// shape_writer.hpp).
class DataValueModel {
public:
    using Value = DataValue;

    // Reading.
    [[nodiscard]] Value null() const { return {}; }
    [[nodiscard]] Value boolean(bool value) const { return value; }
    [[nodiscard]] Value integer(std::int32_t value) const { return value; }
    [[nodiscard]] Value longValue(std::int64_t value) const { return value; }
    [[nodiscard]] Value floatValue(float value) const { return value; }
    [[nodiscard]] Value doubleValue(double value) const { return value; }
    [[nodiscard]] Value string(std::u16string&& text) const { return std::move(text); }
    [[nodiscard]] Value codePoint(char32_t value) const { return DataValue::CodePoint{value}; }
    // The ordinal is stored unchecked; enumVariant checks it against the shape when the value is
    // written.
    [[nodiscard]] Value enumeration(const EnumShape& shape, std::size_t variant) const {
        return DataValue::Enum{&shape, variant};
    }
    [[nodiscard]] Value sequence(const SequenceShape& shape, std::vector<Value>&& elements) const {
        return DataValue::Sequence{shape.sequenceKind(), std::move(elements)};
    }
    // The fields must be in ordinal order, with one value for each field of the shape, ignored
    // ones included. A wrong count is noticed only when aggregate() is asked for the object.
    [[nodiscard]] Value construct(const AggregateShape& shape, std::vector<Value>&& fields) const {
        return DataValue::Object{&shape, std::move(fields)};
    }

    // A map under construction. Text keys are indexed so that the test for a repeated key need not
    // scan the entries.
    struct MapBuilder {
        DataValue::Map map;
        // From a text key to its position in map.entries; filled by put, not by putKey.
        std::unordered_map<std::u16string, std::size_t> index;
    };
    [[nodiscard]] MapBuilder map(const MapShape&) const { return {}; }
    [[nodiscard]] bool contains(const MapBuilder& map, std::u16string_view key) const {
        // This index has no transparent hash, so each lookup builds a string from the view.
        return map.index.contains(std::u16string(key));
    }
    void put(MapBuilder& map, std::u16string&& key, Value&& value) const;
    // Keys of any shape (XML); a linear search, for small maps.
    [[nodiscard]] bool containsKey(const MapBuilder& map, const Value& key) const;
    void putKey(MapBuilder& map, Value&& key, Value&& value) const;
    // Only the entries pass into the value; the index ends with the builder.
    [[nodiscard]] Value finish(const MapShape&, MapBuilder&& map) const { return std::move(map.map); }

    // Writing.
    [[nodiscard]] bool isNull(const Value& value) const noexcept { return value.isNull(); }
    // The view points into the value's own text and is valid only while that value is unchanged.
    [[nodiscard]] std::optional<std::u16string_view> string(const Value& value) const noexcept;
    [[nodiscard]] std::optional<bool> boolean(const Value& value) const noexcept { return scalar<bool>(value); }
    [[nodiscard]] std::optional<std::int32_t> integer(const Value& value) const noexcept {
        return scalar<std::int32_t>(value);
    }
    [[nodiscard]] std::optional<std::int64_t> longValue(const Value& value) const noexcept {
        return scalar<std::int64_t>(value);
    }
    [[nodiscard]] std::optional<float> floatValue(const Value& value) const noexcept { return scalar<float>(value); }
    [[nodiscard]] std::optional<double> doubleValue(const Value& value) const noexcept {
        return scalar<double>(value);
    }
    [[nodiscard]] std::optional<char32_t> codePoint(const Value& value) const noexcept;

    [[nodiscard]] const DataValue::Object& aggregate(const AggregateShape& shape, const Value& value) const;
    [[nodiscard]] const Value& field(const DataValue::Object& object, std::int32_t ordinal) const;
    [[nodiscard]] std::string_view enumVariant(const EnumShape& shape, const Value& value) const;
    [[nodiscard]] const std::vector<std::pair<Value, Value>>& mapEntries(const MapShape& shape,
                                                                         const Value& value) const;
    [[nodiscard]] const std::vector<Value>& sequence(const SequenceShape& shape, const Value& value) const;

private:
    // Requires the exact type, without widening: a value holding an std::int32_t gives no result
    // for longValue. The content is copied out, so the result does not depend on the value's
    // lifetime.
    template <typename T>
    static std::optional<T> scalar(const Value& value) noexcept {
        const T* content = value.get<T>();
        return content == nullptr ? std::nullopt : std::optional<T>(*content);
    }
};

}  // namespace vesk::truffle
