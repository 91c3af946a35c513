#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

// The host value of `Bytes`: an immutable view of shared storage. Slices
// share their parent's storage; only the makers of new sequences copy.
class ByteSequence final : public HostObject {
public:
    using Storage = std::shared_ptr<const std::vector<std::uint8_t>>;

    // The whole storage.
    explicit ByteSequence(std::vector<std::uint8_t> bytes);
    // Index error unless 0 <= offset, 0 <= length, offset + length <= size;
    // a missing storage fails with "storage".
    ByteSequence(Storage storage, std::int32_t offset, std::int32_t length);

    [[nodiscard]] std::int32_t length() const noexcept { return length_; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept {
        return std::span(*storage_).subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(length_));
    }
    // 0..255; index error unless 0 <= index < length.
    [[nodiscard]] std::int32_t at(std::int32_t index) const;
    // Shares the storage; index error outside the sequence.
    [[nodiscard]] std::shared_ptr<ByteSequence> slice(std::int32_t start, std::int32_t length) const;

    // Same length and bytes; offsets and storage do not matter.
    [[nodiscard]] bool hostEquals(const HostObject& other) const override;
    // 31-polynomial over the bytes taken as signed 8-bit values, from 1.
    [[nodiscard]] std::int32_t hostHash() const override;

private:
    Storage storage_;
    std::int32_t offset_;
    std::int32_t length_;
};

// The byte sequence of a `Bytes` operand; an internal failure "bytes host value is unavailable" for anything else.
[[nodiscard]] const ByteSequence& byteSequenceOf(const Value& value);

// A `Bytes` value of `type` (std.io BytesValue) over the sequence, or over the bytes taken whole.
[[nodiscard]] Value bytesValue(RuntimeType type, std::shared_ptr<ByteSequence> sequence);
[[nodiscard]] Value bytesValue(RuntimeType type, std::vector<std::uint8_t> bytes);

}  // namespace vesk::truffle::RuntimeValues
