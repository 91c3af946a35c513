/*
 * Builds the two provenance maps from lists and looks up occurrences by id.
 */
#include "core/store/authoring_map.hpp"

#include "base/failure.hpp"

namespace vesk::core {

// Members are initialised in declaration order, so a duplicate occurrence is reported before a
// duplicate site.
CoreAuthoringMap::CoreAuthoringMap(
    std::vector<CoreDefinitionOccurrencePtr> occurrences,
    std::vector<std::pair<CoreAnnotationReferenceSite, DefinitionOccurrenceId>> annotationOccurrences)
    : occurrences_(Occurrences::byOwnId(std::move(occurrences), "duplicate definition occurrence")),
      annotationOccurrences_(std::move(annotationOccurrences), "duplicate annotation reference site") {}

CoreDefinitionOccurrencePtr CoreAuthoringMap::occurrence(const DefinitionOccurrenceId& id) const {
    // A missing id gives a null `found`, which must not be dereferenced.
    const CoreDefinitionOccurrencePtr* found = occurrences_.find(id);
    return found == nullptr ? nullptr : *found;
}

}  // namespace vesk::core
