#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/builtin_type_id.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

// The generic operations over the whole value family: structural equality and
// its hash, deep copying with value semantics, run-time type, size and the map
// and set operations. Equality, hashing and copying walk nested values with
// explicit work stacks, so nesting depth never reaches the C++ stack.
namespace vesk::truffle::RuntimeValues {

template <ValueKind K>
class SequenceValue;
class MapValue;
class SetValue;

// Same reference, else same kind and equal by kind: containers element by
// element, identity-backed values by identity; IEEE equality for Float and
// Double (NaN equals only its own slot, +0 equals -0).
[[nodiscard]] bool equal(const Value& left, const Value& right);
// Consistent with equal; the empty reference hashes to 0.
[[nodiscard]] std::int32_t hash(const Value& value);
// h = seed, then h = 31 h + hash(v) for each value in order.
[[nodiscard]] std::int32_t orderedHash(std::int32_t seed, std::span<const Value> values);

[[nodiscard]] bool equalLists(std::span<const Value> left, std::span<const Value> right);
[[nodiscard]] bool equalMaps(const MapValue& left, const MapValue& right);
[[nodiscard]] bool equalSets(const SetValue& left, const SetValue& right);

// The copy of a heap value (see copy).
[[nodiscard]] Value copyHeap(const Value& value);

// A deep copy of containers (and opaque value wrappers); shared kinds and
// plain values come back as the same slot. Plain values take the inline path.
[[nodiscard]] inline Value copy(const Value& value) { return value.isHeap() ? copyHeap(value) : value; }
[[nodiscard]] std::vector<Value> copyList(std::span<const Value> values);
// The copy of a heap value whose holder hands it over and drops it (a
// computed result on its way to a local, an argument, a return): the value
// itself when that holder is its only one and it carries nothing its copy
// would leave behind (observers, a host object), since nothing can then tell
// the two apart; a value that is its own copy (a string) always; else
// copyHeap(value). A fresh result crossing call boundaries is thus never
// copied deep.
[[nodiscard]] Value copyHeapHandedOver(Value&& value);

// The full Vesk type: the empty reference fails with a missing-value error,
// the guest null with "interface receiver has no builtin type".
[[nodiscard]] RuntimeType runtimeType(const Value& value);
// The builtin id of the run-time type, or "interface receiver has no builtin type".
[[nodiscard]] const core::BuiltinTypeId& builtinType(const Value& value);
// Strings and builders in UTF-16 units, containers by element count, ranges by
// their size; "value has no size" for the rest.
[[nodiscard]] std::int32_t size(const Value& value);

// Map and set operations: keys match by `equal` and `hash`; reads go through
// the current view, writes through the current transaction.
[[nodiscard]] bool mapContains(const MapValue& map, const Value& key);
// The stored value itself (no copy); "map key lookup invariant violated" when absent.
[[nodiscard]] Value mapGet(const MapValue& map, const Value& key);
// The stored value, or the guest null when absent.
[[nodiscard]] Value mapGetOrNull(const MapValue& map, const Value& key);
// Stores copies of key and value; returns the previous value or the empty
// reference. An equal key keeps its position and its first key object.
Value mapPut(MapValue& map, const Value& key, const Value& value);
// Adds a copy; true when no equal element was present.
bool setAdd(SetValue& set, const Value& element);

}  // namespace vesk::truffle::RuntimeValues
