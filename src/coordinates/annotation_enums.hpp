#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::coordinates {

// Where an annotation may be applied. Constants in ordinal order.
#define VESK_ANNOTATION_TARGETS(X) X(PACKAGE) X(TYPE) X(FIELD) X(CONSTRUCTOR) X(FUNCTION) X(PARAMETER) X(LOCAL)
// How long an annotation's metadata is kept: SOURCE keeps none, BINARY stores it without reflection access, RUNTIME
// stores it reachable by reflection.
#define VESK_ANNOTATION_RETENTIONS(X) X(SOURCE) X(BINARY) X(RUNTIME)

VESK_NAMED_ENUM(AnnotationTarget, VESK_ANNOTATION_TARGETS)
VESK_NAMED_ENUM(AnnotationRetention, VESK_ANNOTATION_RETENTIONS)

#undef VESK_ANNOTATION_TARGETS
#undef VESK_ANNOTATION_RETENTIONS

}  // namespace vesk::coordinates
