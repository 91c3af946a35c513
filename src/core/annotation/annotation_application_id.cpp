/*
 * Hashes and prints an annotation application from its source coordinate and ordinal.
 */
#include "core/annotation/annotation_application_id.hpp"

#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::core {

std::int32_t CoreAnnotationApplicationId::hashCode() const noexcept {
    // The zero seed adds nothing, so ordinal 2 gives 31 * source hash + 2.
    return base::hashCombine(base::hashCombine(0, source_.hashCode()), ordinal_);
}

std::string CoreAnnotationApplicationId::toString() const {
    return base::RecordText("CoreAnnotationApplicationId").field("source", source_).field("ordinal", ordinal_).str();
}

}  // namespace vesk::core
