/*
 * Builds guest values for the reading engine and takes them apart for the writing engine. On
 * reading, sequences and objects receive parts that are already guest values, and maps start empty
 * and are filled entry by entry. On writing, an aggregate, enum, map or sequence is checked
 * against the shape before its parts are handed out. A shape that lacks its declaration throws
 * StateError instead of ValueAccessError, as the data is not at fault.
 */
#include "truffle/formats/guest_value_model.hpp"

#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/formats/value_access_error.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/state/runtime_collections.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::RuntimeType;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

RuntimeType declaredType(const DataShape& shape) {
    if (!shape.declared().type) {
        throw base::StateError("data shape has no declared type");
    }
    return *shape.declared().type;
}

const core::DefinitionId& declaredDefinition(const DataShape& shape) {
    if (!shape.declared().definition) {
        throw base::StateError("data shape has no declared definition");
    }
    return *shape.declared().definition;
}

}  // namespace

// ---- reading

Value GuestReadModel::string(std::u16string&& text) const { return RuntimeValues::string(std::move(text)); }

Value GuestReadModel::codePoint(char32_t value) const {
    return RuntimeValues::CodePointValue::of(static_cast<std::int32_t>(value));
}

Value GuestReadModel::enumeration(const EnumShape& shape, std::size_t variant) const {
    // The variant index is not range checked here. The payload stays empty, which enumVariant()
    // requires when the value is written again.
    return RuntimeValues::EnumValue::make(declaredDefinition(shape), declaredType(shape).shared(),
                                          base::utf8ToUtf16(shape.name()), base::utf8ToUtf16(shape.variants()[variant]),
                                          {}, state_.annotationExecutionPointer());
}

Value GuestReadModel::sequence(const SequenceShape& shape, std::vector<Value>&& elements) const {
    switch (shape.sequenceKind()) {
        case SequenceKind::ARRAY: return RuntimeValues::ArrayValue::make(declaredType(shape), std::move(elements));
        case SequenceKind::LIST: return RuntimeValues::ListValue::make(declaredType(shape), std::move(elements));
    }
    // A kind outside the cases has no guest type to build, so it fails here instead of running off
    // the end of the function.
    throw base::StateError("sequence kind is unknown");
}

Value GuestReadModel::construct(const AggregateShape& shape, std::vector<Value>&& fields) const {
    const core::CoreType& type = declaredType(shape).type();
    // The cached plan is matched by the shape's address, so a shape must stay alive while this
    // model is in use. The plan is stored first: if the lookup throws, the old pair still belongs
    // together. Records of shapes A, A, B, A take three lookups. Both fields change in a const
    // method, so concurrent calls on one model would race.
    if (plannedShape_ != &shape) {
        plan_ = &factory_.requireAggregate(type);
        plannedShape_ = &shape;
    }
    return factory_.construct(*plan_, type, state_, std::move(fields));
}

GuestReadModel::Map GuestReadModel::map(const MapShape& shape) const {
    return RuntimeValues::MapValue::make(declaredType(shape));
}

bool GuestReadModel::contains(const Map& map, std::u16string_view key) const {
    return RuntimeValues::mapContains(*map, RuntimeValues::string(std::u16string(key)));
}

void GuestReadModel::put(Map& map, std::u16string&& key, Value&& value) const {
    // What mapPut returns is dropped, so a caller that must refuse a duplicate key asks contains()
    // beforehand.
    static_cast<void>(RuntimeValues::mapPut(*map, RuntimeValues::string(std::move(key)), value));
}

bool GuestReadModel::containsKey(const Map& map, const Value& key) const {
    return RuntimeValues::mapContains(*map, key);
}

void GuestReadModel::putKey(Map& map, Value&& key, Value&& value) const {
    static_cast<void>(RuntimeValues::mapPut(*map, key, value));
}

// ---- writing

std::optional<std::u16string_view> GuestWriteModel::string(const Value& value) const noexcept {
    if (value.kind() != ValueKind::String) {
        return std::nullopt;
    }
    // Borrowed from the string value, so the view must not outlive it.
    return std::u16string_view(value.as<RuntimeValues::StringValue>().text());
}

GuestWriteModel::Aggregate GuestWriteModel::aggregate(const AggregateShape& shape, const Value& value) const {
    if (value.kind() != ValueKind::Object || value.as<RuntimeValues::ObjectValue>().type() != declaredType(shape)) {
        throw ValueAccessError(shape.name());
    }
    // Refers to the object and the shape's declaration without owning them, so both must outlive
    // the result.
    return {value.as<RuntimeValues::ObjectValue>(), shape.declared(), shape.declared().layout()};
}

Value GuestWriteModel::field(const Aggregate& aggregate, std::int32_t ordinal) const {
    const auto position = static_cast<std::size_t>(ordinal);
    // By position, without hashing the key: the layout is the shape's, so no
    // migration starts, and reads register no observers.
    Value value =
        aggregate.object.readField(aggregate.declared.fieldKeys.at(position), aggregate.layout, position);
    return value.kind() == ValueKind::Empty ? Value::null() : value;
}

std::string GuestWriteModel::enumVariant(const EnumShape& shape, const Value& value) const {
    if (value.kind() != ValueKind::Enum) {
        throw ValueAccessError(shape.name());
    }
    const auto& enumeration = value.as<RuntimeValues::EnumValue>();
    // A variant with a payload is refused, since the name returned below would silently lose it.
    if (enumeration.definition() != declaredDefinition(shape) || enumeration.payload().size() != 0) {
        throw ValueAccessError(shape.name());
    }
    return base::utf16ToUtf8(enumeration.variantKey());
}

std::vector<std::pair<Value, Value>> GuestWriteModel::mapEntries(const MapShape& shape, const Value& value) const {
    if (value.kind() != ValueKind::Map || value.as<RuntimeValues::MapValue>().type() != declaredType(shape)) {
        throw ValueAccessError("Map");
    }
    // The entries come back in a vector of their own, while sequence() hands out a view of the
    // live value.
    return RuntimeCollections::entries(value.as<RuntimeValues::MapValue>().map());
}

GuestWriteModel::Elements GuestWriteModel::sequence(const SequenceShape& shape, const Value& value) const {
    const bool array = shape.sequenceKind() == SequenceKind::ARRAY;
    const ValueKind kind = array ? ValueKind::Array : ValueKind::List;
    // The kind is tested first because the cast relies on it. An array does not pass for a list,
    // nor a list for an array.
    if (value.kind() != kind || value.as<RuntimeValues::ListBackedValue>().type() != declaredType(shape)) {
        throw ValueAccessError(array ? "Array" : "List");
    }
    return Elements(value.as<RuntimeValues::ListBackedValue>());
}

}  // namespace vesk::truffle
