#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::abi {

// The run-time representations a built-in type can have; each built-in type contract declares exactly one.
// Only the contract table holds shapes: no operation of the runtime reads one.
#define VESK_ABI_RUNTIME_SHAPES(X)                                                                              \
    X(ANY) X(INTEGER) X(LONG) X(FLOAT) X(DOUBLE) X(NUMBER) X(CODE_POINT) X(BOOL) X(STRING) X(VOID) X(CLASS)     \
    X(FIELD) X(CONSTRUCTOR) X(FUNCTION) X(PARAMETER) X(FUNCTION_CONTEXT) X(PARAMETER_CONTEXT) X(FIELD_CONTEXT) \
    X(FUNCTION_INVOCATION) X(FUNCTION_COMPLETION) X(ARRAY) X(LIST) X(MAP) X(SET) X(STACK) X(QUEUE) X(DEQUE)    \
    X(PAIR) X(RANGE) X(STRING_BUILDER) X(NATIVE_ITERATOR) X(OPAQUE_VALUE) X(OPAQUE_RESOURCE)

enum class RuntimeShape : std::uint8_t { VESK_ABI_RUNTIME_SHAPES(VESK_CONSTANT) };

namespace detail {
inline constexpr std::array runtimeShapeNames{VESK_ABI_RUNTIME_SHAPES(VESK_CONSTANT_NAME)};
}  // namespace detail

#undef VESK_ABI_RUNTIME_SHAPES

inline constexpr std::size_t runtimeShapeCount = detail::runtimeShapeNames.size();
static_assert(runtimeShapeCount == 33);

// All constants in ordinal order.
inline constexpr std::array<RuntimeShape, runtimeShapeCount> allRuntimeShapes =
    base::detail::constantsInOrder<RuntimeShape, runtimeShapeCount>();

[[nodiscard]] constexpr std::string_view name(RuntimeShape shape) noexcept {
    return detail::runtimeShapeNames[static_cast<std::size_t>(shape)];
}

}  // namespace vesk::abi
