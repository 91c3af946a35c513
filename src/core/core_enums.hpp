#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::core {

#define VESK_CORE_NULLABILITIES(X) X(NON_NULL) X(NULLABLE)
// How values of a type live. DYNAMIC and VOID are not concrete: no declared type carries them.
#define VESK_CORE_VALUE_CATEGORIES(X) X(VALUE) X(IDENTITY) X(POLYMORPHIC) X(DYNAMIC) X(VOID)
#define VESK_CORE_VISIBILITIES(X) X(PUBLIC) X(PRIVATE)

VESK_NAMED_ENUM(CoreNullability, VESK_CORE_NULLABILITIES)
VESK_NAMED_ENUM(CoreValueCategory, VESK_CORE_VALUE_CATEGORIES)
VESK_NAMED_ENUM(CoreVisibility, VESK_CORE_VISIBILITIES)

#undef VESK_CORE_NULLABILITIES
#undef VESK_CORE_VALUE_CATEGORIES
#undef VESK_CORE_VISIBILITIES

}  // namespace vesk::core
