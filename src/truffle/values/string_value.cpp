#include "truffle/values/string_value.hpp"

#include "base/text.hpp"

namespace vesk::truffle::RuntimeValues {

std::int32_t StringValue::computeHash() const noexcept {
    const std::int32_t hash = base::stringHash(std::u16string_view(text_));
    hash_.store(hashedBit | static_cast<std::uint32_t>(hash), std::memory_order_relaxed);
    return hash;
}

Ref<StringValue> StringValue::fromUtf8(std::string_view text) { return make(base::utf8ToUtf16(text)); }

}  // namespace vesk::truffle::RuntimeValues
