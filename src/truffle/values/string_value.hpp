#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// An immutable Vesk string: UTF-16 code units, unpaired surrogates allowed.
// Its 31-polynomial hash is computed once, on first use: strings are the usual
// map keys, but most strings (pieces of a split, a builder's result) are never
// hashed, and a text of a megabyte would cost a walk of its whole length.
class StringValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::String;

    [[nodiscard]] static Ref<StringValue> make(std::u16string text) {
        return Ref<StringValue>(new StringValue(std::move(text)));
    }
    // From valid UTF-8 (an argument error otherwise).
    [[nodiscard]] static Ref<StringValue> fromUtf8(std::string_view text);

    [[nodiscard]] const std::u16string& text() const noexcept { return text_; }
    [[nodiscard]] std::int32_t hash() const noexcept {
        const std::uint64_t cached = hash_.load(std::memory_order_relaxed);
        return (cached & hashedBit) != 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(cached)) : computeHash();
    }

private:
    explicit StringValue(std::u16string text) noexcept : HeapObject(staticKind), text_(std::move(text)) {}

    // Any thread may compute it; they all store the same value.
    [[nodiscard]] std::int32_t computeHash() const noexcept;

    static constexpr std::uint64_t hashedBit = std::uint64_t{1} << 32;

    const std::u16string text_;
    // The hash in the low 32 bits once `hashedBit` is set.
    mutable std::atomic<std::uint64_t> hash_{0};
};

// Shorthand for the interpreter and host code.
[[nodiscard]] inline Value string(std::u16string text) { return StringValue::make(std::move(text)); }

}  // namespace vesk::truffle::RuntimeValues
