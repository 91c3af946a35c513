/*
 * Encodes and decodes the artifact's primitives: the writer appends to a growing vector, the
 * reader moves position_ through a span up to limit_. The writer goes back only in patchLength, to
 * fill the slot that reserveLength left. Reads check the remaining bytes before position_ moves,
 * so it does not pass limit_ and remaining() cannot wrap. Sections nest: enter pulls limit_ in,
 * and leave puts back the value enter returned.
 */
#include "core/artifact/byte_stream.hpp"

#include <limits>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/artifact/artifact_error.hpp"

namespace vesk::core::artifact_format {

void ByteWriter::u32(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// High half first, so -2 becomes seven FF bytes and then FE.
void ByteWriter::i64(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    u32(static_cast<std::uint32_t>(bits >> 32));
    u32(static_cast<std::uint32_t>(bits));
}

void ByteWriter::count(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw base::ArgumentError("program artifact count exceeds 32 bits");
    }
    u32(static_cast<std::uint32_t>(value));
}

void ByteWriter::string(std::string_view text) {
    count(text.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

std::size_t ByteWriter::reserveLength() {
    const std::size_t at = bytes_.size();
    u32(0);
    return at;
}

void ByteWriter::patchLength(std::size_t at) {
    // `at` must come from reserveLength, or the subtraction can wrap. With `at` 10 and 20 bytes
    // written, the length is 6, stored as 00 00 00 06 in bytes 10 to 13.
    const std::size_t length = bytes_.size() - at - 4;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        throw base::ArgumentError("program artifact section exceeds 32 bits");
    }
    for (int i = 0; i < 4; ++i) {
        bytes_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
}

void ByteReader::fail(std::size_t at, const std::string& problem) const { throw CoreArtifactError(at, problem); }

void ByteReader::require(std::size_t length, std::string_view what) const {
    if (remaining() < length) {
        fail("truncated: " + std::string(what) + " needs " + std::to_string(length) + " bytes, " +
             std::to_string(remaining()) + " remain");
    }
}

std::uint8_t ByteReader::u8() {
    require(1, "a byte");
    return bytes_[position_++];
}

std::uint32_t ByteReader::u32() {
    require(4, "an integer");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | bytes_[position_++];
    }
    return value;
}

std::int64_t ByteReader::i64() {
    // Checking all eight bytes first reports a cut-off value at its start, not at its second half.
    require(8, "a long integer");
    // Read in its own statement because the operands of | have no fixed evaluation order.
    const std::uint64_t high = u32();
    return static_cast<std::int64_t>((high << 32) | u32());
}

bool ByteReader::flag() {
    const std::size_t at = position_;
    const std::uint8_t value = u8();
    if (value > 1) {
        fail(at, "flag byte " + std::to_string(value) + " is neither 0 nor 1");
    }
    return value == 1;
}

std::size_t ByteReader::count(std::size_t minimumItemSize) {
    const std::size_t at = position_;
    const std::size_t value = u32();
    // Dividing avoids the overflow that multiplying could cause. With 10 bytes left after the
    // count and a minimum of 4, a count of 2 passes and 3 fails. A minimum of 0 turns the check
    // off.
    if (minimumItemSize > 0 && value > remaining() / minimumItemSize) {
        fail(at, "count " + std::to_string(value) + " exceeds the " + std::to_string(remaining()) +
                     " bytes that remain");
    }
    return value;
}

std::string ByteReader::string() {
    const std::size_t at = position_;
    // One byte per item bounds the length by what remains, so an oversized length fails here, at
    // the prefix, before anything is copied.
    const std::size_t length = count(1);
    const auto bytes = raw(length);
    std::string text(bytes.begin(), bytes.end());
    if (!base::isValidUtf8(text)) {
        fail(at, "string is not valid UTF-8");
    }
    return text;
}

std::span<const std::uint8_t> ByteReader::raw(std::size_t length) {
    require(length, "a byte string");
    const auto bytes = bytes_.subspan(position_, length);
    position_ += length;
    return bytes;
}

ContentHash ByteReader::hash() {
    const auto bytes = raw(ContentHash::size);
    return ContentHash::of(bytes);
}

std::size_t ByteReader::enter(std::size_t length) {
    // Checked against the current window, so an inner section cannot reach past the outer one.
    require(length, "a section");
    const std::size_t outer = limit_;
    limit_ = position_ + length;
    return outer;
}

void ByteReader::leave(std::size_t outerLimit, std::string_view what) {
    // Must run before limit_ is restored, since it compares position_ with the narrowed limit.
    requireEnd(what);
    limit_ = outerLimit;
}

void ByteReader::requireEnd(std::string_view what) const {
    if (position_ != limit_) {
        fail(std::string(what) + " has " + std::to_string(remaining()) + " unread bytes at its end");
    }
}

}  // namespace vesk::core::artifact_format
