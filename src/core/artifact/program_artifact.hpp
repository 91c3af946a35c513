#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "core/annotation/annotation_application_id.hpp"
#include "core/annotation/annotation_path.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/definition_id.hpp"
#include "core/identity/runtime_identity.hpp"
#include "source/source_file.hpp"
#include "coordinates/module_source_coordinate.hpp"

namespace vesk::core {

// One annotation application of the program as written: on the occurrence
// `target` itself (empty `path`), on one of its parameters, fields or variants,
// or on one of its locals; the annotation declaration applied and its argument
// values in the order the declaration lists its fields. Where a value names a
// declaration, the authoring map's sites give the occurrence named.
struct CoreAnnotationApplication {
    CoreAnnotationApplicationId id;
    DefinitionOccurrenceId target;
    CoreAnnotationPath path;
    std::optional<std::int32_t> local;
    DefinitionId annotation;
    std::vector<CoreAnnotationValue> values;

    [[nodiscard]] bool operator==(const CoreAnnotationApplication&) const = default;
};

// Everything the executable carries of its program: the store with its
// provenance and runtime identities (`identity.artifact()`), the module texts
// the spans point into with their coordinates, the intrinsic operations the
// program uses (ascending), and the annotation applications (ascending id).
struct CoreProgramArtifact {
    std::vector<std::shared_ptr<const source::SourceFile>> sources;
    std::vector<coordinates::ModuleSourceCoordinate> coordinates;  // parallel to `sources`
    std::vector<abi::IntrinsicId> intrinsics;
    CoreRuntimeIdentity identity;
    std::vector<CoreAnnotationApplication> annotations;

    [[nodiscard]] const CoreArtifact& store() const noexcept { return identity.artifact(); }
};

}  // namespace vesk::core
