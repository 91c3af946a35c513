#pragma once

#include <string_view>

namespace vesk::value {

// Where an annotation may be applied. Constants in ordinal order.
enum class AnnotationTarget { PACKAGE, TYPE, FIELD, CONSTRUCTOR, FUNCTION, PARAMETER, LOCAL };

// How long an annotation's metadata is kept: SOURCE keeps none, BINARY stores
// it without reflection access, RUNTIME stores it reachable by reflection.
enum class AnnotationRetention { SOURCE, BINARY, RUNTIME };

[[nodiscard]] std::string_view name(AnnotationTarget target) noexcept;
[[nodiscard]] std::string_view name(AnnotationRetention retention) noexcept;

}  // namespace vesk::value
