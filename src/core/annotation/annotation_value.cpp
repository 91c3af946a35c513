/*
 * Implements the typed argument value, which pairs a type with its content and takes part in
 * comparison, hashing and printing through both. The constructor refuses an absent part, which
 * lets `hashCode` follow both pointers without a check.
 */
#include "core/annotation/annotation_value.hpp"

#include <array>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "core/component.hpp"

namespace vesk::core {

std::string_view name(CoreAnnotationValue::Content::Kind kind) noexcept {
    constexpr std::array names{VESK_CORE_ANNOTATION_CONTENT_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}

const std::shared_ptr<const CoreAnnotationValue::Null>& CoreAnnotationValue::Null::instance() {
    // Built on the first call and shared afterwards; C++ makes this initialisation happen once
    // even across threads, and the returned reference stays valid between calls.
    static const auto null = std::make_shared<const Null>(Token{});
    return null;
}

CoreAnnotationValue::CoreAnnotationValue(CoreTypePtr type, ContentPtr value)
    : type_(base::requirePresent(std::move(type), "type")), value_(base::requirePresent(std::move(value), "value")) {}

bool CoreAnnotationValue::operator==(const CoreAnnotationValue& other) const noexcept {
    return component::equal(type_, other.type_) && component::equal(value_, other.value_);
}

std::int32_t CoreAnnotationValue::hashCode() const noexcept {
    return base::hashCombine(base::hashCombine(0, type_->hashCode()), value_->hashCode());
}

std::string CoreAnnotationValue::toString() const {
    return base::RecordText("CoreAnnotationValue").field("type", type_).field("value", value_).str();
}

}  // namespace vesk::core
