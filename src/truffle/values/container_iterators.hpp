#pragma once

#include "truffle/values/host_values.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// The native iterator over a container's elements in their order, as the
// iterator intrinsics hand it to Vesk code: lists and arrays by index, sets in
// insertion order, stacks, queues and deques head first, maps as pairs of key
// and current value in key order (element type std.core.Pair of the map's
// key and value types), ranges from their start (element type
// std.core.Integer). Every other element type is the container type's first
// type argument. The iterator keeps the container alive and reads it through
// the state view; a structural change during the iteration makes `next` fail.
// A value of any other kind fails with the state error "value is not
// iterable"; a container type without its type arguments with "runtime
// container type has no element type".
[[nodiscard]] Ref<NativeIteratorValue> nativeIteratorOf(const Value& iterable);

}  // namespace vesk::truffle::RuntimeValues
