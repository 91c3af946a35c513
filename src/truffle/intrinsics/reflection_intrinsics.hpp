#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// Reflection over classes and fields: CLASS_LITERAL, VALUE_CLASS,
// CLASS_FIELDS, CLASS_IS_VALUE, FIELD_IS_PUBLIC, FIELD_HAS_ANNOTATION,
// FIELD_IDENTITY, FIELD_COPY, the field members FIELD_NAME, FIELD_TYPE and
// FIELD_READ, and field handles (FIELD_LITERAL, FIELD_BIND).
void registerReflectionIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
