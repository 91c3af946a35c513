#include "truffle/values/byte_sequence.hpp"

#include <algorithm>
#include <string>

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

ByteSequence::ByteSequence(std::vector<std::uint8_t> bytes)
    : ByteSequence(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), 0, 0) {
    length_ = storage_->size();
}

ByteSequence::ByteSequence(Storage storage, std::size_t offset, std::size_t length)
    : storage_(std::move(storage)), offset_(offset), length_(length) {
    if (storage_ == nullptr) {
        throw base::MissingValueError("storage");
    }
    if (offset_ > storage_->size() || length_ > storage_->size() - offset_) {
        throw base::IndexError("byte range " + std::to_string(offset_) + "+" + std::to_string(length_) +
                               " is outside " + std::to_string(storage_->size()) + " bytes");
    }
}

bool ByteSequence::hostEquals(const HostObject& other) const {
    const auto* sequence = dynamic_cast<const ByteSequence*>(&other);
    return sequence != nullptr && std::ranges::equal(bytes(), sequence->bytes());
}

std::int32_t ByteSequence::hostHash() const {
    std::uint32_t hash = 1;
    for (const std::uint8_t byte : bytes()) {
        hash = 31 * hash + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
    }
    return static_cast<std::int32_t>(hash);
}

const ByteSequence& byteSequenceOf(const Value& value) {
    if (value.kind() == ValueKind::Opaque) {
        if (const auto* sequence = dynamic_cast<const ByteSequence*>(value.as<OpaqueValue>().value().get())) {
            return *sequence;
        }
    }
    throw base::StateError(std::string("bytes host value is unavailable"));
}

Value bytesValue(RuntimeType type, std::vector<std::uint8_t> bytes) {
    return Value(OpaqueValue::make(type, std::make_shared<ByteSequence>(std::move(bytes)), u"Bytes"));
}

}  // namespace vesk::truffle::RuntimeValues
