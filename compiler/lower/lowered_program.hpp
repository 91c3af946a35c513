#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/diagnostics/diagnostic.hpp"
#include "core/annotation/annotation_application_id.hpp"
#include "core/annotation/annotation_path.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "core/store/definition_origin.hpp"
#include "core/store/definition_role.hpp"
#include "source/source_file.hpp"
#include "coordinates/module_source_coordinate.hpp"

// What the lowering hands the assembler: every definition of a checked module
// set in core IR, each under a provisional id. A link from one lowered
// definition to another is a `DefinitionReference::External` of the target's
// provisional id; the assembler forms the definition groups from those links
// and rewrites them to content ids. Provisional ids are marked (see
// `isProvisional`) so they are never taken for content ids.
namespace vesk::compiler::lower {

// One authored definition with the origin its occurrence records.
struct LoweredDefinition {
    core::DefinitionId provisional;
    core::CoreDefinitionPtr definition;
    core::CoreDefinitionRole role;
    // Name, root span (node 0), the span of every node, the authored key and
    // the source names of the locals.
    core::CoreDefinitionOrigin origin;
    // The IR nodes of this definition that refer to another authored
    // definition (a call, a construction, a field read ...), by node index, with
    // the provisional id referred to; they become the occurrence's references.
    std::map<std::int32_t, core::DefinitionId> references{};
};

// One annotation application as written: on a definition, or on one of its
// parameters, fields or variants (`path`), or on a local of a callable.
struct LoweredAnnotation {
    core::CoreAnnotationApplicationId id;
    core::DefinitionId target;               // provisional id of the annotated definition
    core::CoreAnnotationPath path;           // empty for the definition itself
    std::optional<std::int32_t> local{};     // the annotated local of `target`, if any
    core::DefinitionId annotation;           // provisional id of the annotation aggregate
    // One per parameter of the constructor the application binds (the implicit one: per field), in order.
    std::vector<core::CoreAnnotationValue> values{};
    // Where a value names a declaration (a class reference, an enum variant):
    // the path below the application and the provisional id named.
    std::vector<std::pair<core::CoreAnnotationPath, core::DefinitionId>> references{};
};

struct LoweredProgram {
    // The module texts, parallel to `ModuleSet::files`; spans point into them.
    std::vector<std::shared_ptr<const source::SourceFile>> sources{};
    std::vector<coordinates::ModuleSourceCoordinate> coordinates{};  // parallel to `sources`
    // Every definition once, in a stable order (by file, then declaration order).
    std::vector<LoweredDefinition> definitions{};
    std::vector<LoweredAnnotation> annotations{};
    // Internal errors: a checked construct the lowering could not express.
    std::vector<Diagnostic> diagnostics{};
};

// Whether an id is one the checker or the lowering handed out, not a content id.
[[nodiscard]] inline bool isProvisional(const core::DefinitionId& id) {
    const auto& bytes = id.group().hash().bytes();
    return bytes[0] == 0xC4 && (bytes[1] == 0x4B || bytes[1] == 0x4C);
}

}  // namespace vesk::compiler::lower
