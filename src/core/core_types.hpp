#pragma once

#include <functional>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "core/definition_link.hpp"

namespace vesk::core {

// Rebuilding types with their definition links mapped.
namespace CoreTypes {
using LinkMapper = std::function<CoreDefinitionLinkPtr(const CoreDefinitionLinkPtr&)>;

// Calls `mapper` once per user constructor, depth first, a declared type's
// own constructor before its arguments and a function's return type before
// its parameters. Parameter and Special types, and built-in constructors,
// come back as the same pointers.
[[nodiscard]] CoreTypePtr mapLinks(const CoreTypePtr& type, const LinkMapper& mapper);

// Every link made a DefinitionReference::External of what `program`
// resolves it to for `owner`; a pending link fails with "canonical core
// type contains a pending reference".
[[nodiscard]] CoreTypePtr absolute(const CoreTypePtr& type, const DefinitionId& owner,
                                   const DefinitionResolver& program);
}  // namespace CoreTypes

}  // namespace vesk::core
