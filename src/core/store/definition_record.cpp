/*
 * Pairs a definition with its id and compares, hashes and prints the definition by content, not by
 * pointer.
 */
#include "core/store/definition_record.hpp"

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::core {

// Rejecting an absent definition here is what lets the other methods dereference definition_
// without a test.
CoreDefinitionRecord::CoreDefinitionRecord(const DefinitionId& id, CoreDefinitionPtr definition)
    : id_(id), definition_(base::requirePresent(std::move(definition), "definition")) {}

bool CoreDefinitionRecord::operator==(const CoreDefinitionRecord& other) const noexcept {
    // Records that share one definition object skip the deep comparison.
    return id_ == other.id_ && (definition_ == other.definition_ || *definition_ == *other.definition_);
}

std::int32_t CoreDefinitionRecord::hashCode() const noexcept {
    return base::hashCombine(id_.hashCode(), definition_->hashCode());
}

std::string CoreDefinitionRecord::toString() const {
    return base::RecordText("CoreDefinitionRecord").field("id", id_).field("definition", *definition_).str();
}

}  // namespace vesk::core
