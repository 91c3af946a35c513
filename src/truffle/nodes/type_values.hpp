#pragma once

#include "core/core_type.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

// Type descriptors and type arguments travel through frames and argument
// arrays as values. The value family has no kind for a type, so a type value
// is an opaque value whose run-time type is the described type itself, over
// one shared marker host object.
namespace vesk::truffle::TypeValues {

// A value describing `type` (required, "type").
[[nodiscard]] RuntimeValues::Value of(const core::CoreTypePtr& type);
// The described type, or null when `value` is not a type value.
[[nodiscard]] const core::CoreType* describedType(const RuntimeValues::Value& value) noexcept;
// The described type; an internal failure when `value` is not a type value.
[[nodiscard]] const core::CoreType& require(const RuntimeValues::Value& value);
// The same as the interned run-time type the value carries.
[[nodiscard]] RuntimeValues::RuntimeType requireRuntimeType(const RuntimeValues::Value& value);

}  // namespace vesk::truffle::TypeValues
