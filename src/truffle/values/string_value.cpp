#include "truffle/values/string_value.hpp"

#include "base/text.hpp"

namespace vesk::truffle::RuntimeValues {

StringValue::StringValue(std::u16string text)
    : HeapObject(staticKind), text_(std::move(text)), hash_(base::stringHash(std::u16string_view(text_))) {}

Ref<StringValue> StringValue::fromUtf8(std::string_view text) { return make(base::utf8ToUtf16(text)); }

}  // namespace vesk::truffle::RuntimeValues
