#pragma once

#include <utility>
#include <vector>

#include "core/annotation/annotation_reference_site.hpp"
#include "core/definition_id.hpp"
#include "core/store/definition_occurrence.hpp"
#include "core/store/ordered_map.hpp"

namespace vesk::core {

// The provenance of a program: every authored occurrence, keyed by its own id,
// and for each place where annotation metadata refers to a definition, the
// occurrence referred to. Both maps keep the order they were given in; the
// annotation runtime walks the sites in that order.
class CoreAuthoringMap {
public:
    using Occurrences = InsertionOrderedMap<DefinitionOccurrenceId, CoreDefinitionOccurrencePtr>;
    using AnnotationOccurrences = InsertionOrderedMap<CoreAnnotationReferenceSite, DefinitionOccurrenceId>;

    CoreAuthoringMap() = default;
    // Checks, in order: an absent occurrence: missing-value error without
    // message; two occurrences with one id: argument error "duplicate definition
    // occurrence <id>"; a site given twice: argument error "duplicate annotation
    // reference site <site>".
    CoreAuthoringMap(std::vector<CoreDefinitionOccurrencePtr> occurrences,
                     std::vector<std::pair<CoreAnnotationReferenceSite, DefinitionOccurrenceId>> annotationOccurrences);

    [[nodiscard]] const Occurrences& occurrences() const noexcept { return occurrences_; }
    [[nodiscard]] const AnnotationOccurrences& annotationOccurrences() const noexcept { return annotationOccurrences_; }

    // The occurrence of `id`; empty when there is none. One hash lookup.
    [[nodiscard]] CoreDefinitionOccurrencePtr occurrence(const DefinitionOccurrenceId& id) const;

private:
    Occurrences occurrences_;
    AnnotationOccurrences annotationOccurrences_;
};

}  // namespace vesk::core
