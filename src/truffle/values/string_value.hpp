#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// An immutable Vesk string: UTF-16 code units, unpaired surrogates allowed.
// Its 31-polynomial hash is computed once, on first use: strings are the usual
// map keys, but most strings (pieces of a split, a builder's result) are never
// hashed, and a text of a megabyte would cost a walk of its whole length.
// A text made from UTF-8 that is about to leave the run as UTF-8 (a data
// format's output, sent on a WebSocket) may keep that form beside its code
// units, so the way out needs no second conversion.
class StringValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::String;

    // The text moves once, into the object (a short text is copied by each move).
    [[nodiscard]] static Ref<StringValue> make(std::u16string&& text) {
        return Ref<StringValue>::adoptNew(new StringValue(std::move(text)));
    }
    [[nodiscard]] static Ref<StringValue> make(const std::u16string& text) { return make(std::u16string(text)); }
    // From valid UTF-8 (an argument error otherwise).
    [[nodiscard]] static Ref<StringValue> fromUtf8(std::string_view text);
    // `text` with its UTF-8 form `utf8` kept. The caller guarantees that `utf8`
    // is valid UTF-8 and encodes exactly `text` (so `text` has no unpaired
    // surrogate).
    [[nodiscard]] static Ref<StringValue> keepingUtf8(std::u16string text, std::string utf8) {
        return Ref<StringValue>::adoptNew(
            new StringValue(std::move(text), std::make_unique<const std::string>(std::move(utf8))));
    }

    [[nodiscard]] const std::u16string& text() const noexcept { return text_; }
    // The kept UTF-8 form, or null when the text keeps none.
    [[nodiscard]] const std::string* keptUtf8() const noexcept { return utf8_.get(); }
    // Each thread keeps a few freed string objects for the next strings it
    // makes (string_value.cpp): a loop that builds a text per pass (a map
    // key) then costs the allocator nothing.
    [[nodiscard]] static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    [[nodiscard]] std::int32_t hash() const noexcept {
        const std::uint64_t cached = hash_.load(std::memory_order_relaxed);
        return (cached & hashedBit) != 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(cached)) : computeHash();
    }

private:
    explicit StringValue(std::u16string&& text, std::unique_ptr<const std::string> utf8 = nullptr) noexcept
        : HeapObject(staticKind), text_(std::move(text)), utf8_(std::move(utf8)) {}

    // Any thread may compute it; they all store the same value.
    [[nodiscard]] std::int32_t computeHash() const noexcept;

    static constexpr std::uint64_t hashedBit = std::uint64_t{1} << 32;

    const std::u16string text_;
    const std::unique_ptr<const std::string> utf8_;
    // The hash in the low 32 bits once `hashedBit` is set.
    mutable std::atomic<std::uint64_t> hash_{0};
};

// Shorthand for the interpreter and host code.
[[nodiscard]] inline Value string(std::u16string&& text) { return StringValue::make(std::move(text)); }
[[nodiscard]] inline Value string(const std::u16string& text) { return StringValue::make(text); }

}  // namespace vesk::truffle::RuntimeValues
