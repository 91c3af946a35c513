/*
 * Builds a type parameter with a checked index and gives it value semantics. Equality, hash and
 * text all draw on the same three parts, with the optional types passed through shared component
 * helpers.
 */
#include "core/type_parameter.hpp"

#include <utility>

#include "base/record_text.hpp"
#include "core/component.hpp"

namespace vesk::core {

CoreTypeParameter::CoreTypeParameter(std::int32_t index, std::optional<CoreTypePtr> upperBound,
                                     std::optional<CoreTypePtr> defaultType)
    : index_(index), upperBound_(std::move(upperBound)), defaultType_(std::move(defaultType)) {
    if (index_ < 0) {
        throw base::ArgumentError(std::string("type parameter index must not be negative"));
    }
}

bool CoreTypeParameter::operator==(const CoreTypeParameter& other) const noexcept {
    return index_ == other.index_ && component::equal(upperBound_, other.upperBound_) &&
           component::equal(defaultType_, other.defaultType_);
}

std::int32_t CoreTypeParameter::hashCode() const noexcept {
    // Folds in the same fields that operator== compares, so that equal parameters hash alike. A
    // field hashed here but not compared there would break that.
    return base::hashCombine(base::hashCombine(index_, component::hash(upperBound_)), component::hash(defaultType_));
}

std::string CoreTypeParameter::toString() const {
    return base::RecordText("CoreTypeParameter")
        .field("index", index_)
        .field("upperBound", component::text(upperBound_))
        .field("defaultType", component::text(defaultType_))
        .str();
}

}  // namespace vesk::core
