#pragma once

#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::core {

// What kind of declaration an authored occurrence was. Constants in ordinal
// order. Runtime identity hashes CONSTRUCTOR occurrences under its constructor
// domain and all others under its member domain.
#define VESK_CORE_DEFINITION_ROLES(X) \
    X(AGGREGATE) \
    X(ENUM) \
    X(INTERFACE) \
    X(METHOD_SIGNATURE) \
    X(BUILTIN_CONFORMANCE) \
    X(CONSTRUCTOR) \
    X(FUNCTION) \
    X(EXTENSION) \
    X(METHOD) \
    X(LAMBDA) \
    X(DEFAULT_VALUE)
enum class CoreDefinitionRole { VESK_CORE_DEFINITION_ROLES(VESK_CONSTANT) };

[[nodiscard]] std::string_view name(CoreDefinitionRole role) noexcept;

}  // namespace vesk::core
