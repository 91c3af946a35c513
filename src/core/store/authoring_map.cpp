#include "core/store/authoring_map.hpp"

#include "base/failure.hpp"

namespace vesk::core {
namespace {

std::vector<CoreAuthoringMap::Occurrences::Entry> keyedById(std::vector<CoreDefinitionOccurrencePtr> occurrences) {
    base::requireElementsPresent(occurrences);
    std::vector<CoreAuthoringMap::Occurrences::Entry> entries;
    entries.reserve(occurrences.size());
    for (CoreDefinitionOccurrencePtr& occurrence : occurrences) {
        const DefinitionOccurrenceId id = occurrence->id();
        entries.emplace_back(id, std::move(occurrence));
    }
    return entries;
}

}  // namespace

CoreAuthoringMap::CoreAuthoringMap(
    std::vector<CoreDefinitionOccurrencePtr> occurrences,
    std::vector<std::pair<CoreAnnotationReferenceSite, DefinitionOccurrenceId>> annotationOccurrences)
    : occurrences_(keyedById(std::move(occurrences)), "duplicate definition occurrence"),
      annotationOccurrences_(std::move(annotationOccurrences), "duplicate annotation reference site") {}

CoreDefinitionOccurrencePtr CoreAuthoringMap::occurrence(const DefinitionOccurrenceId& id) const {
    const CoreDefinitionOccurrencePtr* found = occurrences_.find(id);
    return found == nullptr ? nullptr : *found;
}

}  // namespace vesk::core
