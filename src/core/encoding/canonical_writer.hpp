#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk::core {

// Appends canonical items to one growing byte buffer. Each item is a kind byte
// and its payload; integers are big-endian two's complement; lengths are 32-bit
// big-endian byte counts. Write operations return the writer so calls chain.
// A failing write leaves the items written before it in place.
class CanonicalWriter {
public:
    enum class ItemKind : std::uint8_t {
        TAG = 0x01,
        BOOLEAN = 0x02,
        INT = 0x03,
        LONG = 0x04,
        STRING = 0x05,
        RAW_BYTES = 0x06,
    };

    CanonicalWriter() { buffer_.reserve(initialCapacity); }

    // Tags and strings hold strict UTF-8; text that is not valid Unicode fails with
    // the argument error "value is not valid Unicode" and writes nothing.
    CanonicalWriter& writeTag(std::string_view name);
    CanonicalWriter& writeString(std::string_view value);
    CanonicalWriter& writeBoolean(bool value);
    CanonicalWriter& writeInt(std::int32_t value);
    CanonicalWriter& writeLong(std::int64_t value);
    // A long item holding the IEEE-754 bits, every NaN as the one canonical NaN
    // so that equal content gives equal bytes.
    CanonicalWriter& writeDouble(double value);
    CanonicalWriter& writeRawBytes(std::span<const std::uint8_t> bytes);
    CanonicalWriter& writeLengthPrefixed(ItemKind kind, std::span<const std::uint8_t> bytes);

    // An enum constant: a tag holding its name, found through ADL `name(E)`.
    template <typename E>
    CanonicalWriter& writeEnum(E constant) {
        return writeTag(name(constant));
    }

    // An optional: a presence flag, then the value when present.
    template <typename T, typename WriteItem>
    CanonicalWriter& writeOptional(const std::optional<T>& value, WriteItem&& writeItem) {
        writeBoolean(value.has_value());
        if (value) {
            writeItem(*this, *value);
        }
        return *this;
    }

    // A list: its count as an int, then the items in list order.
    template <typename Range, typename WriteItem>
    CanonicalWriter& writeList(const Range& items, WriteItem&& writeItem) {
        writeCount(std::size(items));
        for (const auto& item : items) {
            writeItem(*this, item);
        }
        return *this;
    }

    // The count of a list as an int item; a count above the int range fails with
    // the argument error "canonical item count exceeds the supported range".
    CanonicalWriter& writeCount(std::size_t count);

    // Appends bytes that are already canonical items (a sort key written earlier).
    CanonicalWriter& writeEncoded(std::span<const std::uint8_t> items);

    [[nodiscard]] std::size_t size() const noexcept { return buffer_.size(); }
    // A copy of everything written so far.
    [[nodiscard]] std::vector<std::uint8_t> bytes() const { return buffer_; }
    // The finished bytes, moved out; the writer is empty afterwards.
    [[nodiscard]] std::vector<std::uint8_t> takeBytes() noexcept;

private:
    static constexpr std::size_t initialCapacity = 32;

    CanonicalWriter& writeText(ItemKind kind, std::string_view text);
    void appendInt(std::uint32_t value);

    std::vector<std::uint8_t> buffer_;
};

// Ascending unsigned lexicographic order of canonical bytes: byte by byte as
// 0..255, a proper prefix first. The order of every sorted set in the encoding.
[[nodiscard]] bool canonicalBytesLess(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) noexcept;

// Writes a set: its count, then its elements in ascending canonicalBytesLess
// order of their sort keys. `keyOf(element)` gives the element's key (its own
// canonical bytes, or those of the component it is sorted by); `writeItem`
// writes the element.
template <typename Range, typename KeyOf, typename WriteItem>
CanonicalWriter& writeSortedSet(CanonicalWriter& writer, const Range& elements, KeyOf&& keyOf, WriteItem&& writeItem) {
    using Element = std::remove_cvref_t<decltype(*std::begin(elements))>;
    std::vector<std::pair<std::vector<std::uint8_t>, const Element*>> keyed;
    keyed.reserve(std::size(elements));
    for (const auto& element : elements) {
        keyed.emplace_back(keyOf(element), &element);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return canonicalBytesLess(left.first, right.first); });
    writer.writeCount(keyed.size());
    for (const auto& [key, element] : keyed) {
        writeItem(writer, *element);
    }
    return writer;
}

// A set whose sort key is exactly what is written for each element.
template <typename Range, typename KeyOf>
CanonicalWriter& writeSortedSet(CanonicalWriter& writer, const Range& elements, KeyOf&& keyOf) {
    std::vector<std::vector<std::uint8_t>> keys;
    keys.reserve(std::size(elements));
    for (const auto& element : elements) {
        keys.push_back(keyOf(element));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& left, const auto& right) { return canonicalBytesLess(left, right); });
    writer.writeCount(keys.size());
    for (const auto& key : keys) {
        writer.writeEncoded(key);
    }
    return writer;
}

}  // namespace vesk::core
