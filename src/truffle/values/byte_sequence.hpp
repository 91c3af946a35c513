#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

// The host value behind a `Bytes` value (std.io BytesValue): an immutable
// view of shared storage. Slices share their parent's storage; equality is
// by content, the hash the content's (h = 31 h + signed byte, from 1).
class ByteSequence final : public HostObject {
public:
    using Storage = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Takes the bytes over whole.
    explicit ByteSequence(std::vector<std::uint8_t> bytes);
    // Index error unless offset and length lie within the storage; a missing
    // storage fails with "storage".
    ByteSequence(Storage storage, std::size_t offset, std::size_t length);

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept {
        return {storage_->data() + offset_, length_};
    }
    [[nodiscard]] std::size_t size() const noexcept { return length_; }

    [[nodiscard]] bool hostEquals(const HostObject& other) const override;
    [[nodiscard]] std::int32_t hostHash() const override;

private:
    Storage storage_;
    std::size_t offset_;
    std::size_t length_;
};

// The byte sequence of a `Bytes` operand; an internal failure "bytes host
// value is unavailable" for anything else.
[[nodiscard]] const ByteSequence& byteSequenceOf(const Value& value);

// A `Bytes` value of `type` (std.io BytesValue) over the bytes.
[[nodiscard]] Value bytesValue(RuntimeType type, std::vector<std::uint8_t> bytes);

}  // namespace vesk::truffle::RuntimeValues
