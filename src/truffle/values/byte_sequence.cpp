/*
 * Implements an immutable byte view as a shared vector plus an offset and a length. Slicing moves
 * the window and never copies bytes, so the range checks made on construction are what later reads
 * rest on. Equality and hashing look only at the bytes inside the window, which keeps equal
 * content equal wherever it is stored.
 */
#include "truffle/values/byte_sequence.hpp"

#include <algorithm>
#include <string>

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

ByteSequence::ByteSequence(std::vector<std::uint8_t> bytes)
    : storage_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))),
      offset_(0),
      length_(static_cast<std::int32_t>(storage_->size())) {}

ByteSequence::ByteSequence(Storage storage, std::int32_t offset, std::int32_t length)
    : storage_(base::requirePresent(std::move(storage), "storage")), offset_(offset), length_(length) {
    // The sign tests must come first: cast to unsigned, offset -1 with length 1 would wrap to a
    // sum of 0 and pass.
    if (offset < 0 || length < 0 ||
        static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > storage_->size()) {
        throw base::IndexError("byte range " + std::to_string(offset) + "+" + std::to_string(length) +
                               " is outside storage of size " + std::to_string(storage_->size()));
    }
}

std::int32_t ByteSequence::at(std::int32_t index) const {
    if (index < 0 || index >= length_) {
        throw base::IndexError("byte index " + std::to_string(index) + " is outside length " +
                               std::to_string(length_));
    }
    return (*storage_)[static_cast<std::size_t>(offset_ + index)];
}

std::shared_ptr<ByteSequence> ByteSequence::slice(std::int32_t start, std::int32_t length) const {
    // The sum is taken in 64 bits, since start 2147483647 plus length 1 would overflow 32.
    if (start < 0 || length < 0 || static_cast<std::int64_t>(start) + length > length_) {
        throw base::IndexError("byte slice " + std::to_string(start) + "+" + std::to_string(length) +
                               " is outside length " + std::to_string(length_));
    }
    // `start` counts from this view, not from the storage: with offset_ 2, slice(1, 3) begins at
    // storage index 3.
    return std::make_shared<ByteSequence>(storage_, offset_ + start, length);
}

bool ByteSequence::hostEquals(const HostObject& other) const {
    const auto* sequence = dynamic_cast<const ByteSequence*>(&other);
    if (sequence == nullptr) {
        return false;
    }
    const auto mine = bytes();
    const auto theirs = sequence->bytes();
    // The four-iterator form also compares lengths, so a mere prefix is not equal.
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

std::int32_t ByteSequence::hostHash() const {
    std::uint32_t hash = 1;
    for (const std::uint8_t byte : bytes()) {
        // Unsigned arithmetic lets the hash wrap without undefined behaviour. The single byte 0xFF
        // counts as -1 and gives 31 - 1 = 30; an empty sequence gives 1.
        hash = 31 * hash + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
    }
    return static_cast<std::int32_t>(hash);
}

const ByteSequence& byteSequenceOf(const Value& value) {
    if (value.kind() == ValueKind::Opaque) {
        // The cast yields null for an absent object as well as for another class, and both reach
        // the error below.
        if (const auto* sequence = dynamic_cast<const ByteSequence*>(value.as<OpaqueValue>().value().get())) {
            return *sequence;
        }
    }
    throw base::StateError(std::string("bytes host value is unavailable"));
}

Value bytesValue(RuntimeType type, std::shared_ptr<ByteSequence> sequence) {
    return OpaqueValue::make(type, std::move(sequence), u"Bytes");
}

Value bytesValue(RuntimeType type, std::vector<std::uint8_t> bytes) {
    return bytesValue(type, std::make_shared<ByteSequence>(std::move(bytes)));
}

}  // namespace vesk::truffle::RuntimeValues
