#pragma once

#include "core/core_types.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/definition.hpp"

namespace vesk::core {

// Rebuilds a definition, and everything inside it, with every definition link
// replaced by what `mapper` returns for it. Pure: the input is never changed,
// every record is rebuilt through its own constructor (so every check runs
// again on the result), and a failure anywhere leaves nothing behind.
//
// `mapper` sees the links in the order a reader meets them: components in
// declaration order, depth first, list elements in order, and inside a type
// in the order of `CoreTypes::mapLinks`. Records without links that the IR
// shares as constants (a parameter-provided test, a break, the wildcard
// pattern, a built-in iteration, an intrinsic witness, a literal or null
// annotation content) come back as the very same objects; every other record
// is new.
namespace CoreRewriter {
using LinkMapper = CoreTypes::LinkMapper;

// A new definition of the same kind. An absent definition fails with a
// missing-value error without message; an empty `mapper` with the
// missing-value error "mapper" when the first link is reached; a failure
// of `mapper` or of a constructor propagates unchanged.
[[nodiscard]] CoreDefinitionPtr map(const CoreDefinitionPtr& definition, const LinkMapper& mapper);
// An annotation argument value rebuilt the same way (the assembler binds
// the links of annotation applications with it).
[[nodiscard]] CoreAnnotationValue map(const CoreAnnotationValue& value, const LinkMapper& mapper);
}  // namespace CoreRewriter

}  // namespace vesk::core
