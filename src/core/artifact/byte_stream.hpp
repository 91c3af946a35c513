#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_hash.hpp"

// The primitives of the program artifact: big-endian fixed-width integers,
// one-byte flags, length-prefixed UTF-8 strings and 32-byte hashes.
namespace vesk::core::artifact_format {

class ByteWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u32(std::uint32_t value);
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void i64(std::int64_t value);
    void flag(bool value) { u8(value ? 1 : 0); }
    // A count or an index; beyond 32 bits is an argument error.
    void count(std::size_t value);
    void string(std::string_view text);
    void raw(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void hash(const ContentHash& hash) { raw(hash.bytes()); }

    // A placeholder for a length written later by `patchLength`.
    [[nodiscard]] std::size_t reserveLength();
    // The bytes written since `at` + 4 as the length at `at`.
    void patchLength(std::size_t at);

    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::vector<std::uint8_t> take() noexcept { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads the primitives from a bounded window of the artifact's bytes. Every
// read checks the bytes remaining; every failure is a CoreArtifactError at the
// offset of the item that failed, counted from the start of the artifact.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes), limit_(bytes.size()) {}

    [[nodiscard]] std::uint8_t u8();
    [[nodiscard]] std::uint32_t u32();
    [[nodiscard]] std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    [[nodiscard]] std::int64_t i64();
    // 0 or 1; anything else is damage.
    [[nodiscard]] bool flag();
    // A count of items each at least `minimumItemSize` bytes long, so that a
    // forged count cannot make the reader reserve more than the file holds.
    [[nodiscard]] std::size_t count(std::size_t minimumItemSize);
    [[nodiscard]] std::string string();
    [[nodiscard]] std::span<const std::uint8_t> raw(std::size_t length);
    [[nodiscard]] ContentHash hash();

    // Narrows the window to the next `length` bytes; returns the old limit for `leave`.
    [[nodiscard]] std::size_t enter(std::size_t length);
    // Requires the narrowed window to be used up, then restores `outerLimit`.
    void leave(std::size_t outerLimit, std::string_view what);
    // Requires every byte of the window to be read.
    void requireEnd(std::string_view what) const;

    [[nodiscard]] std::size_t offset() const noexcept { return position_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return limit_ - position_; }
    [[noreturn]] void fail(std::size_t at, const std::string& problem) const;
    [[noreturn]] void fail(const std::string& problem) const { fail(position_, problem); }

private:
    void require(std::size_t length, std::string_view what) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t limit_;
    std::size_t position_ = 0;
};

}  // namespace vesk::core::artifact_format
