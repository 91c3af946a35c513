#pragma once

#include "core/annotation/annotation_policy.hpp"
#include "core/definition_id.hpp"
#include "core/store/program.hpp"

namespace vesk::core {

// The policy of the annotation declaration `annotation`: the marker interfaces
// of "std.annotation" among the interfaces its conformances name and all their
// ancestors (through `directParents`), by CoreAnnotationPolicy::fromMarkerInterfaces.
// An id that names no aggregate of the program fails with the argument error
// "annotation declaration must be an aggregate of the program: <id>".
[[nodiscard]] CoreAnnotationPolicy deriveAnnotationPolicy(const CoreProgram& program, const DefinitionId& annotation);

}  // namespace vesk::core
