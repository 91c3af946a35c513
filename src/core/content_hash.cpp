#include "core/content_hash.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "base/failure.hpp"
#include "base/text.hpp"

namespace vesk::core {
namespace {

std::optional<std::uint8_t> hexDigitValue(char digit) noexcept {
    if (digit >= '0' && digit <= '9') {
        return static_cast<std::uint8_t>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    }
    return std::nullopt;
}

[[noreturn]] void failNonHexadecimal(std::string_view text, std::size_t position) {
    const std::string cause =
        "not a hexadecimal digit at index " + std::to_string(position) + ": \"" + std::string(text) + "\"";
    throw base::ArgumentError(std::string("content hash contains a non-hexadecimal character"),
                              std::make_exception_ptr(base::ArgumentError(cause)));
}

}  // namespace

ContentHash ContentHash::of(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != size) {
        throw base::ArgumentError(std::string("content hash must contain exactly 32 bytes"));
    }
    Bytes copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return ContentHash(copy);
}

ContentHash ContentHash::parse(std::string_view text) {
    // The length counts UTF-16 code units, so a text with non-ASCII characters
    // may pass it and then fail on its first non-digit.
    if (base::utf16Length(text) != 2 * size) {
        throw base::ArgumentError(std::string("content hash must contain exactly 64 hexadecimal characters"));
    }
    Bytes bytes{};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto high = hexDigitValue(text[i]);
        if (!high) {
            failNonHexadecimal(text, i);
        }
        const auto low = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : std::nullopt;
        if (!low) {
            failNonHexadecimal(text, i + 1);
        }
        bytes[i / 2] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return ContentHash(bytes);
}

std::int32_t ContentHash::hashCode() const noexcept {
    // `hashCombine` folded over the bytes (as signed values) from 1, written
    // as its sum of independent terms, each byte times its power of 31, so it
    // is not one chain of 32 multiplications: every lookup of a definition id
    // asks for it.
    static constexpr auto powers = [] {
        std::array<std::uint32_t, size + 1> power{};
        power[0] = 1;
        for (std::size_t i = 1; i <= size; ++i) {
            power[i] = 31U * power[i - 1];
        }
        return power;
    }();
    std::uint32_t hash = powers[size];
    for (std::size_t i = 0; i < size; ++i) {
        hash += static_cast<std::uint32_t>(static_cast<std::int8_t>(bytes_[i])) * powers[size - 1 - i];
    }
    return static_cast<std::int32_t>(hash);
}

std::string ContentHash::toString() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (const std::uint8_t byte : bytes_) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace vesk::core
