#pragma once

#include <optional>
#include <string>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"

// What a declared type names, for the lookups of the annotation runtime and
// the shapes (every link of a prepared program is absolute).
namespace vesk::truffle::DeclaredTypes {

// The definition a declared user type names, or nothing (builtins, other
// kinds of type, links that are not absolute).
[[nodiscard]] std::optional<core::DefinitionId> userDefinition(const core::CoreType& type);

// The builtin id of a declared builtin type ("std.core.String"), else empty.
[[nodiscard]] std::string builtinId(const core::CoreType& type);

}  // namespace vesk::truffle::DeclaredTypes
