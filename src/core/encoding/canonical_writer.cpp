/*
 * Serializes values into the writer's single byte buffer as a kind byte followed by a fixed-width
 * or length-prefixed payload. Text is validated first, then shares the length-prefixed path with
 * raw bytes, and the numeric writers all end in appendInt. Checks on input run before the first
 * byte of an item is appended, so a rejected value leaves no partial item behind. The byte
 * comparison at the end supplies the ordering for sorted sets.
 */
#include "core/encoding/canonical_writer.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/text.hpp"

namespace vesk::core {
namespace {

// The byte offset of the first malformed sequence, for the encoder failure that
// becomes the cause of "value is not valid Unicode".
std::size_t firstMalformedOffset(std::string_view text) noexcept {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t codePoint = base::decodeUtf8(text, offset);
        // U+FFFD can come from a malformed sequence or be a real character in the text. Only the
        // real one is spelled EF BF BD at this position, so anything else marks the error. For the
        // bytes 41 FF, the first pass accepts 41 and the second returns 1.
        if (codePoint == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") {
            return start;
        }
    }
    return text.size();
}

[[noreturn]] void failInvalidUnicode(std::string_view text) {
    const std::string cause = "malformed UTF-8 input at byte " + std::to_string(firstMalformedOffset(text));
    throw base::ArgumentError(std::string("value is not valid Unicode"),
                              std::make_exception_ptr(base::ArgumentError(cause)));
}

// The limit is the signed 32-bit maximum although the field is unsigned, so the top bit of a
// written length is always clear.
std::uint32_t checkedLength(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw base::ArgumentError(std::string("canonical item length exceeds the supported range"));
    }
    return static_cast<std::uint32_t>(length);
}

std::span<const std::uint8_t> bytesOf(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

CanonicalWriter& CanonicalWriter::writeTag(std::string_view name) { return writeText(ItemKind::TAG, name); }

CanonicalWriter& CanonicalWriter::writeString(std::string_view value) { return writeText(ItemKind::STRING, value); }

CanonicalWriter& CanonicalWriter::writeText(ItemKind kind, std::string_view text) {
    if (!base::isValidUtf8(text)) {
        failInvalidUnicode(text);
    }
    return writeLengthPrefixed(kind, bytesOf(text));
}

CanonicalWriter& CanonicalWriter::writeBoolean(bool value) {
    buffer_.push_back(static_cast<std::uint8_t>(ItemKind::BOOLEAN));
    buffer_.push_back(value ? 1 : 0);
    return *this;
}

CanonicalWriter& CanonicalWriter::writeInt(std::int32_t value) {
    buffer_.push_back(static_cast<std::uint8_t>(ItemKind::INT));
    appendInt(static_cast<std::uint32_t>(value));
    return *this;
}

CanonicalWriter& CanonicalWriter::writeLong(std::int64_t value) {
    // Going through unsigned makes the shift fill with zeros and keeps the two's complement bits.
    // The high half goes first, so -2 is written as FF FF FF FF FF FF FF FE.
    const auto bits = static_cast<std::uint64_t>(value);
    buffer_.push_back(static_cast<std::uint8_t>(ItemKind::LONG));
    appendInt(static_cast<std::uint32_t>(bits >> 32));
    appendInt(static_cast<std::uint32_t>(bits));
    return *this;
}

// Carries the LONG kind byte, so a double and a long with the same bits encode identically; the
// surrounding items must tell them apart.
CanonicalWriter& CanonicalWriter::writeDouble(double value) { return writeLong(base::doubleToLongBits(value)); }

CanonicalWriter& CanonicalWriter::writeRawBytes(std::span<const std::uint8_t> bytes) {
    return writeLengthPrefixed(ItemKind::RAW_BYTES, bytes);
}

CanonicalWriter& CanonicalWriter::writeLengthPrefixed(ItemKind kind, std::span<const std::uint8_t> bytes) {
    // Checked before the kind byte is pushed; otherwise an oversized payload would leave a stray
    // byte in the buffer.
    const std::uint32_t length = checkedLength(bytes.size());
    buffer_.push_back(static_cast<std::uint8_t>(kind));
    appendInt(length);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return *this;
}

CanonicalWriter& CanonicalWriter::writeCount(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw base::ArgumentError(std::string("canonical item count exceeds the supported range"));
    }
    return writeInt(static_cast<std::int32_t>(count));
}

// Adds no kind byte or length and checks nothing; the caller must pass whole items.
CanonicalWriter& CanonicalWriter::writeEncoded(std::span<const std::uint8_t> items) {
    buffer_.insert(buffer_.end(), items.begin(), items.end());
    return *this;
}

std::vector<std::uint8_t> CanonicalWriter::takeBytes() noexcept {
    std::vector<std::uint8_t> bytes = std::move(buffer_);
    // A moved-from vector is only guaranteed to be valid, so the clear is what makes the writer
    // reliably empty and reusable.
    buffer_.clear();
    return bytes;
}

// Each cast keeps the low eight bits after the shift, so 0x01020304 is appended as 01 02 03 04.
void CanonicalWriter::appendInt(std::uint32_t value) {
    buffer_.push_back(static_cast<std::uint8_t>(value >> 24));
    buffer_.push_back(static_cast<std::uint8_t>(value >> 16));
    buffer_.push_back(static_cast<std::uint8_t>(value >> 8));
    buffer_.push_back(static_cast<std::uint8_t>(value));
}

// The elements are unsigned, so 80 sorts after 7F, and 01 sorts before 01 00.
bool canonicalBytesLess(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) noexcept {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace vesk::core
