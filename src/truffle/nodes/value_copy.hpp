#pragma once

#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

// The copy made wherever a value is bound to a new place. Plain values are
// their own copy, so only heap values reach the generic operation.
[[nodiscard]] inline RuntimeValues::Value copyValue(const RuntimeValues::Value& value) {
    return value.isHeap() ? RuntimeValues::copyHeap(value) : value;
}

// The same for a value its holder hands over (a computed result): the value
// itself when nothing else holds it (RuntimeValues::copyHeapHandedOver).
[[nodiscard]] inline RuntimeValues::Value copyValue(RuntimeValues::Value&& value) {
    return value.isHeap() ? RuntimeValues::copyHeapHandedOver(std::move(value)) : std::move(value);
}

}  // namespace vesk::truffle
