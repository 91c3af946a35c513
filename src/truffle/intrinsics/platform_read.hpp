#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vesk::truffle {

// One read of a platform byte source: the end of the data, or 1 or more bytes.
class PlatformRead {
public:
    [[nodiscard]] static PlatformRead eof() noexcept { return PlatformRead(); }
    // The first `length` bytes of `storage`; argument error "data length must
    // be within its storage" unless 1 <= length <= storage size.
    [[nodiscard]] static PlatformRead data(std::vector<std::uint8_t> storage, std::int32_t length);

    [[nodiscard]] bool isEof() const noexcept { return length_ == 0; }
    [[nodiscard]] std::int32_t length() const noexcept { return length_; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept {
        return std::span(storage_).first(static_cast<std::size_t>(length_));
    }
    // Hands the storage over; only its first `length()` bytes were read.
    [[nodiscard]] std::vector<std::uint8_t> takeStorage() && noexcept { return std::move(storage_); }

private:
    PlatformRead() = default;
    PlatformRead(std::vector<std::uint8_t> storage, std::int32_t length) noexcept
        : storage_(std::move(storage)), length_(length) {}

    std::vector<std::uint8_t> storage_;
    std::int32_t length_ = 0;
};

}  // namespace vesk::truffle
