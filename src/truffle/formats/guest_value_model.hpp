#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "truffle/formats/data_shape.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The engines' value models over guest values (shape_reader.hpp,
// shape_writer.hpp): reading builds objects through their constructors, enum
// values, arrays, lists and maps of the shapes' declared types; writing reads
// them along the shape after checking that each value is of exactly the type
// the shape was built for (ValueAccessError otherwise). The shapes must carry
// their declared types (SerializationRuntime builds them so).
namespace vesk::truffle {

class GuestReadModel {
public:
    using Value = RuntimeValues::Value;

    GuestReadModel(const GuestValueFactory& factory, execution::ExecutionState& state) noexcept
        : factory_(factory), state_(state) {}

    [[nodiscard]] Value null() const noexcept { return Value::null(); }
    [[nodiscard]] Value boolean(bool value) const noexcept { return Value::ofBoolean(value); }
    [[nodiscard]] Value integer(std::int32_t value) const noexcept { return Value::ofInteger(value); }
    [[nodiscard]] Value longValue(std::int64_t value) const noexcept { return Value::ofLong(value); }
    [[nodiscard]] Value floatValue(float value) const noexcept { return Value::ofFloat(value); }
    [[nodiscard]] Value doubleValue(double value) const noexcept { return Value::ofDouble(value); }
    [[nodiscard]] Value string(std::u16string&& text) const;
    [[nodiscard]] Value codePoint(char32_t value) const;
    [[nodiscard]] Value enumeration(const EnumShape& shape, std::size_t variant) const;
    [[nodiscard]] Value sequence(const SequenceShape& shape, std::vector<Value>&& elements) const;
    // Through the type's constructor, the field values as positional
    // arguments in layout order, handed over.
    [[nodiscard]] Value construct(const AggregateShape& shape, std::vector<Value>&& fields) const;

    using Map = RuntimeValues::Ref<RuntimeValues::MapValue>;
    [[nodiscard]] Map map(const MapShape& shape) const;
    [[nodiscard]] bool contains(const Map& map, std::u16string_view key) const;
    void put(Map& map, std::u16string&& key, Value&& value) const;
    // Keys of any shape (XML), compared by guest equality.
    [[nodiscard]] bool containsKey(const Map& map, const Value& key) const;
    void putKey(Map& map, Value&& key, Value&& value) const;
    [[nodiscard]] Value finish(const MapShape&, Map&& map) const { return std::move(map); }

private:
    const GuestValueFactory& factory_;
    execution::ExecutionState& state_;
    // The aggregate plan of the shape constructed last: a document repeats
    // one record shape, so the type is looked up once, not per record.
    mutable const AggregateShape* plannedShape_ = nullptr;
    mutable const GuestValueFactory::AggregatePlan* plan_ = nullptr;
};

class GuestWriteModel {
public:
    using Value = RuntimeValues::Value;

    // A checked aggregate: the object, and the layout and keys its fields
    // are read by.
    struct Aggregate {
        const RuntimeValues::ObjectValue& object;
        const ShapeType& declared;
        RuntimeValues::AggregateInfoPtr layout;  // the shape's, taken once per object
    };

    // The elements of an array or list, read from its current state.
    class Elements {
    public:
        explicit Elements(const RuntimeValues::ListBackedValue& sequence) noexcept : sequence_(sequence) {}
        [[nodiscard]] std::size_t size() const { return sequence_.list().size(); }
        [[nodiscard]] const Value& operator[](std::size_t index) const { return sequence_.list().get(index); }

    private:
        const RuntimeValues::ListBackedValue& sequence_;
    };

    [[nodiscard]] bool isNull(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::Null || value.kind() == RuntimeValues::ValueKind::Empty;
    }
    [[nodiscard]] std::optional<std::u16string_view> string(const Value& value) const noexcept;
    // Inline: a number array reads one per element, and the optional then
    // lives in registers instead of going through memory.
    [[nodiscard]] std::optional<bool> boolean(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::Boolean ? std::optional(value.asBoolean()) : std::nullopt;
    }
    [[nodiscard]] std::optional<std::int32_t> integer(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::Integer ? std::optional(value.asInteger()) : std::nullopt;
    }
    [[nodiscard]] std::optional<std::int64_t> longValue(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::Long ? std::optional(value.asLong()) : std::nullopt;
    }
    [[nodiscard]] std::optional<float> floatValue(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::Float ? std::optional(value.asFloat()) : std::nullopt;
    }
    [[nodiscard]] std::optional<double> doubleValue(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::Double ? std::optional(value.asDouble()) : std::nullopt;
    }
    [[nodiscard]] std::optional<char32_t> codePoint(const Value& value) const noexcept {
        return value.kind() == RuntimeValues::ValueKind::CodePoint
                   ? std::optional(static_cast<char32_t>(value.asCodePoint()))
                   : std::nullopt;
    }

    [[nodiscard]] Aggregate aggregate(const AggregateShape& shape, const Value& value) const;
    // The raw cell: no layout migration, no read observers; null reads as
    // the guest null.
    [[nodiscard]] Value field(const Aggregate& aggregate, std::int32_t ordinal) const;
    [[nodiscard]] std::string enumVariant(const EnumShape& shape, const Value& value) const;
    [[nodiscard]] std::vector<std::pair<Value, Value>> mapEntries(const MapShape& shape, const Value& value) const;
    [[nodiscard]] Elements sequence(const SequenceShape& shape, const Value& value) const;
};

}  // namespace vesk::truffle
