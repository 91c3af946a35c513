#pragma once

#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

// A plain value rebuilt from its kind and payload. Reading a value that was
// written moments before as one 16-byte block stalls on store forwarding (a
// value is written in pieces); reading the kind and the payload separately
// does not. NaN floats and doubles keep their identity stamp, so they, like
// heap values, are copied as they are.
[[nodiscard]] inline RuntimeValues::Value relay(const RuntimeValues::Value& value) {
    using RuntimeValues::Value;
    using RuntimeValues::ValueKind;
    switch (value.kind()) {
        case ValueKind::Empty:
            return Value();
        case ValueKind::Null:
            return Value::null();
        case ValueKind::Boolean:
            return Value::ofBoolean(value.asBoolean());
        case ValueKind::Integer:
            return Value::ofInteger(value.asInteger());
        case ValueKind::Long:
            return Value::ofLong(value.asLong());
        default:
            return value;
    }
}

// The copy made wherever a value is bound to a new place. Plain values are
// their own copy, so only heap values reach the generic operation.
[[nodiscard]] inline RuntimeValues::Value copyValue(const RuntimeValues::Value& value) {
    return value.isHeap() ? RuntimeValues::copy(value) : relay(value);
}

}  // namespace vesk::truffle
