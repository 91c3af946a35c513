#pragma once

#include <string_view>

namespace vesk::core {

// What kind of declaration an authored occurrence was. Constants in ordinal
// order. Runtime identity hashes CONSTRUCTOR occurrences under its constructor
// domain and all others under its member domain.
enum class CoreDefinitionRole {
    AGGREGATE,
    ENUM,
    INTERFACE,
    METHOD_SIGNATURE,
    BUILTIN_CONFORMANCE,
    CONSTRUCTOR,
    FUNCTION,
    EXTENSION,
    METHOD,
    LAMBDA,
    DEFAULT_VALUE,
};

[[nodiscard]] std::string_view name(CoreDefinitionRole role) noexcept;

}  // namespace vesk::core
