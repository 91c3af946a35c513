#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// An immutable Vesk string: UTF-16 code units, unpaired surrogates allowed.
// Its 31-polynomial hash is computed once, at construction, since strings are
// the usual map keys.
class StringValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::String;

    [[nodiscard]] static Ref<StringValue> make(std::u16string text) {
        return Ref<StringValue>(new StringValue(std::move(text)));
    }
    // From valid UTF-8 (an argument error otherwise).
    [[nodiscard]] static Ref<StringValue> fromUtf8(std::string_view text);

    [[nodiscard]] const std::u16string& text() const noexcept { return text_; }
    [[nodiscard]] std::int32_t hash() const noexcept { return hash_; }

private:
    explicit StringValue(std::u16string text);

    const std::u16string text_;
    const std::int32_t hash_;
};

// Shorthand for the interpreter and host code.
[[nodiscard]] inline Value string(std::u16string text) { return StringValue::make(std::move(text)); }

}  // namespace vesk::truffle::RuntimeValues
