/*
 * Implements the parts of DataValueModel that build maps entry by entry and take values apart for
 * writing. Scalar queries answer a mismatch with an empty optional, while the queries for objects,
 * enums, maps and sequences throw a ValueAccessError naming the expected type. What those return
 * refers into the value or its shape, so both must outlive the use.
 */
#include "truffle/formats/data_value.hpp"

#include "base/failure.hpp"
#include "truffle/formats/value_access_error.hpp"

namespace vesk::truffle {

// Text keys go into the index and the entry list. The index must come first: it copies the key,
// which the next line moves away, and it records the position the entry is about to take, 0 for
// the first. Repeats are not looked for here; contains is the test for them.
void DataValueModel::put(MapBuilder& map, std::u16string&& key, Value&& value) const {
    map.index.emplace(key, map.map.entries.size());
    map.map.entries.emplace_back(DataValue(std::move(key)), std::move(value));
}

bool DataValueModel::containsKey(const MapBuilder& map, const Value& key) const {
    for (const auto& entry : map.map.entries) {
        if (entry.first == key) {
            return true;
        }
    }
    return false;
}

// Leaves the index alone, so contains does not see keys added this way; containsKey, which scans
// the entries, does.
void DataValueModel::putKey(MapBuilder& map, Value&& key, Value&& value) const {
    map.map.entries.emplace_back(std::move(key), std::move(value));
}

std::optional<std::u16string_view> DataValueModel::string(const Value& value) const noexcept {
    const auto* text = value.get<std::u16string>();
    return text == nullptr ? std::nullopt : std::optional<std::u16string_view>(*text);
}

std::optional<char32_t> DataValueModel::codePoint(const Value& value) const noexcept {
    const auto* codePoint = value.get<DataValue::CodePoint>();
    return codePoint == nullptr ? std::nullopt : std::optional<char32_t>(codePoint->value);
}

const DataValue::Object& DataValueModel::aggregate(const AggregateShape& shape, const Value& value) const {
    const auto* object = value.get<DataValue::Object>();
    // The shape is compared by address, so an equal shape built separately does not match. The
    // field count is checked as well, so that every ordinal of the shape has a value.
    if (object == nullptr || object->shape != &shape || object->fields.size() != shape.fields().size()) {
        throw ValueAccessError(shape.name());
    }
    return *object;
}

const DataValue& DataValueModel::field(const DataValue::Object& object, std::int32_t ordinal) const {
    // at() makes an ordinal outside the object, a negative one included, throw instead of reading
    // past the fields.
    return object.fields.at(static_cast<std::size_t>(ordinal));
}

std::string_view DataValueModel::enumVariant(const EnumShape& shape, const Value& value) const {
    const auto* variant = value.get<DataValue::Enum>();
    // The bound check comes last because it is meaningful only once the value is known to belong
    // to this shape.
    if (variant == nullptr || variant->shape != &shape || variant->variant >= shape.variants().size()) {
        throw ValueAccessError(shape.name());
    }
    return shape.variants()[variant->variant];
}

const std::vector<std::pair<DataValue, DataValue>>& DataValueModel::mapEntries(const MapShape&,
                                                                              const Value& value) const {
    const auto* map = value.get<DataValue::Map>();
    if (map == nullptr) {
        throw ValueAccessError("Map");
    }
    return map->entries;
}

const std::vector<DataValue>& DataValueModel::sequence(const SequenceShape& shape, const Value& value) const {
    const auto* sequence = value.get<DataValue::Sequence>();
    // An array value is refused for a list shape and the reverse, although both hold their
    // elements alike.
    if (sequence == nullptr || sequence->kind != shape.sequenceKind()) {
        throw ValueAccessError(shape.sequenceKind() == SequenceKind::ARRAY ? "Array" : "List");
    }
    return sequence->elements;
}

}  // namespace vesk::truffle
