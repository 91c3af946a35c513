/*
 * Converts UTF-8 to the stored UTF-16 and back; equality and hashing both read the code units, so
 * equal strings hash alike.
 */
#include "jvm/host_string.hpp"

#include "base/text.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {

std::shared_ptr<String> String::of(std::string_view utf8) { return std::make_shared<String>(base::utf8ToUtf16(utf8)); }

const Class& String::hostClass() const noexcept { return *library().string; }

bool String::equals(const Object& other) const {
    // The cast gives null for other host classes, which therefore compare unequal.
    const auto* text = dynamic_cast<const String*>(&other);
    return text && text->units_ == units_;
}

std::int32_t String::hashCode() const { return base::stringHash(std::u16string_view(units_)); }

std::string String::toString() const { return base::utf16ToUtf8Lossy(units_); }

}  // namespace vesk::jvm
