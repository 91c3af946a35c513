/*
 * Puts the represented ids into one normal form on construction, then derives equality, hash and
 * text from the same five fields.
 */
#include "core/store/definition_occurrence.hpp"

#include <algorithm>

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "core/component.hpp"
#include "core/store/map_text.hpp"

namespace vesk::core {
namespace {

// std::unique removes only adjacent duplicates, so the sort must come first: {b, a, b} becomes {a,
// b, b} and then {a, b}.
std::vector<DefinitionId> sortedSet(std::vector<DefinitionId> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

// Because the ids are stored sorted and without repeats, two occurrences given the same set in a
// different order still compare equal and hash alike.
CoreDefinitionOccurrence::CoreDefinitionOccurrence(const DefinitionOccurrenceId& id,
                                                   std::vector<DefinitionId> representedDefinitions,
                                                   CoreDefinitionRole role, CoreDefinitionOrigin origin,
                                                   std::map<std::int32_t, DefinitionOccurrenceId> references)
    : id_(id),
      representedDefinitions_(sortedSet(std::move(representedDefinitions))),
      role_(role),
      origin_(std::move(origin)),
      references_(std::move(references)) {}

bool CoreDefinitionOccurrence::operator==(const CoreDefinitionOccurrence& other) const {
    return id_ == other.id_ && representedDefinitions_ == other.representedDefinitions_ && role_ == other.role_ &&
           origin_ == other.origin_ && references_ == other.references_;
}

// Covers the fields that operator== compares, so a field added to one belongs in the other. The
// combining order is part of the result: swapping two steps changes the hash values.
std::int32_t CoreDefinitionOccurrence::hashCode() const noexcept {
    std::int32_t hash = id_.hashCode();
    hash = base::hashCombine(hash, component::hash(representedDefinitions_));
    hash = base::hashCombine(hash, component::hash(role_));
    hash = base::hashCombine(hash, origin_.hashCode());
    return base::hashCombine(hash, detail::mapHash(references_));
}

std::string CoreDefinitionOccurrence::toString() const {
    return base::RecordText("CoreDefinitionOccurrence")
        .field("id", id_)
        .field("representedDefinitions", representedDefinitions_)
        .field("role", role_)
        .field("origin", origin_)
        .field("references", detail::mapText(references_))
        .str();
}

}  // namespace vesk::core
