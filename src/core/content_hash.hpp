#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vesk::core {

// A 32-byte SHA-256 digest. Ordered as unsigned bytes; hashed over the bytes
// taken as signed values; printed as 64 lower-case hexadecimal digits.
class ContentHash {
public:
    static constexpr std::size_t size = 32;
    using Bytes = std::array<std::uint8_t, size>;

    // Copies the bytes; any length but 32 fails with an argument error.
    [[nodiscard]] static ContentHash of(std::span<const std::uint8_t> bytes);
    [[nodiscard]] static ContentHash of(const Bytes& bytes) noexcept { return ContentHash(bytes); }

    // Exactly 64 hexadecimal digits (either case), else an argument error.
    [[nodiscard]] static ContentHash parse(std::string_view text);

    [[nodiscard]] const Bytes& bytes() const noexcept { return bytes_; }

    [[nodiscard]] std::strong_ordering operator<=>(const ContentHash& other) const noexcept {
        return bytes_ <=> other.bytes_;
    }
    [[nodiscard]] bool operator==(const ContentHash& other) const noexcept = default;

    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    explicit ContentHash(const Bytes& bytes) noexcept : bytes_(bytes) {}

    Bytes bytes_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::ContentHash> {
    std::size_t operator()(const vesk::core::ContentHash& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
