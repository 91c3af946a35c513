/*
 * Builds a runtime type from a template and its captures, putting the captures into one fixed
 * order so that equality, hashing and printing do not depend on the order in which the caller
 * listed them.
 */
#include "core/runtime_type.hpp"

#include <algorithm>
#include <utility>

#include "base/record_text.hpp"
#include "core/component.hpp"

namespace vesk::core {

std::int32_t CoreTypeCapture::hashCode() const noexcept {
    return base::hashCombine(typeParameterIndex_, localIndex_);
}

std::string CoreTypeCapture::toString() const {
    return base::RecordText("CoreTypeCapture")
        .field("typeParameterIndex", typeParameterIndex_)
        .field("localIndex", localIndex_)
        .str();
}

CoreRuntimeType::CoreRuntimeType(CoreTypePtr templateType, std::vector<CoreTypeCapture> captures)
    : template_type_(std::move(templateType)), captures_(std::move(captures)) {
    component::checkPresent(template_type_, "template");
    const auto byIndex = [](const CoreTypeCapture& left, const CoreTypeCapture& right) {
        return left.typeParameterIndex() < right.typeParameterIndex();
    };
    // Sorting by parameter index gives the class its canonical order: captures (2, 5) and (0, 3)
    // are stored as (0, 3), (2, 5). The equality operator compares the vectors position by
    // position and relies on this.
    std::stable_sort(captures_.begin(), captures_.end(), byIndex);
    const auto sameIndex = [](const CoreTypeCapture& left, const CoreTypeCapture& right) {
        return left.typeParameterIndex() == right.typeParameterIndex();
    };
    // Looking at neighbours is enough only because the sort has put equal indices side by side.
    // Captures (1, 4) and (1, 7) are rejected although their locals differ.
    if (std::adjacent_find(captures_.begin(), captures_.end(), sameIndex) != captures_.end()) {
        throw base::ArgumentError(std::string("runtime type captures must be unique"));
    }
}

bool CoreRuntimeType::operator==(const CoreRuntimeType& other) const noexcept {
    return component::equal(template_type_, other.template_type_) && captures_ == other.captures_;
}

std::int32_t CoreRuntimeType::hashCode() const noexcept {
    return base::hashCombine(component::hash(template_type_), component::hash(captures_));
}

std::string CoreRuntimeType::toString() const {
    // Only a default-constructed value or a moved-from one can lack a template, since the other
    // constructor checks for it.
    if (!template_type_) {
        return "null";
    }
    return base::RecordText("CoreRuntimeType")
        .field("template", template_type_)
        .field("captures", captures_)
        .str();
}

}  // namespace vesk::core
