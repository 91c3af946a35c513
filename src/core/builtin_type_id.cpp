/*
 * Wraps a string that the constructor refuses when blank, and derives order, hash and text form
 * from that string alone.
 */
#include "core/builtin_type_id.hpp"

#include <utility>

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::core {

BuiltinTypeId::BuiltinTypeId(std::string value) : value_(std::move(value)) {
    if (base::isBlank(value_)) {
        throw base::ArgumentError(std::string("builtin type id must not be blank"));
    }
}

std::strong_ordering BuiltinTypeId::operator<=>(const BuiltinTypeId& other) const noexcept {
    // Only the sign of the result counts: any negative number gives less, any positive one
    // greater, and zero equal.
    const int order = base::compareUtf16(value_, other.value_);
    return order < 0 ? std::strong_ordering::less
                     : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::int32_t BuiltinTypeId::hashCode() const noexcept { return base::stringHash(value_); }

std::string BuiltinTypeId::toString() const { return base::RecordText("BuiltinTypeId").field("value", value_).str(); }

}  // namespace vesk::core
