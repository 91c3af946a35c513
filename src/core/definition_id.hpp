#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/content_hash.hpp"

namespace vesk::core {

// The identity of a definition group: the content hash of its encoding.
class DefinitionGroupId {
public:
    explicit DefinitionGroupId(const ContentHash& hash) noexcept : hash_(hash) {}

    [[nodiscard]] const ContentHash& hash() const noexcept { return hash_; }

    [[nodiscard]] std::strong_ordering operator<=>(const DefinitionGroupId& other) const noexcept = default;
    [[nodiscard]] bool operator==(const DefinitionGroupId& other) const noexcept = default;

    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_.hashCode(); }
    // The 64 hexadecimal digits of the hash, without a record wrapper.
    [[nodiscard]] std::string toString() const { return hash_.toString(); }

private:
    ContentHash hash_;
};

// One definition: its group and its position among the group's members.
// Text form: the group's 64 hexadecimal digits, ':' and the member index in
// canonical decimal. Host interop uses this text as a declaration key.
class DefinitionId {
public:
    // A negative member index fails with an argument error.
    DefinitionId(const DefinitionGroupId& group, std::int32_t memberIndex);

    // Parses the text form; see the messages in the implementation.
    [[nodiscard]] static DefinitionId parse(std::string_view text);

    [[nodiscard]] const DefinitionGroupId& group() const noexcept { return group_; }
    [[nodiscard]] std::int32_t memberIndex() const noexcept { return memberIndex_; }

    [[nodiscard]] std::strong_ordering operator<=>(const DefinitionId& other) const noexcept = default;
    [[nodiscard]] bool operator==(const DefinitionId& other) const noexcept = default;

    // 31 * group hash + member index.
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    DefinitionGroupId group_;
    std::int32_t memberIndex_;
};

// One authored occurrence of a definition.
class DefinitionOccurrenceId {
public:
    DefinitionOccurrenceId(const DefinitionId& representative, std::int32_t ordinal) noexcept
        : representative_(representative), ordinal_(ordinal) {}

    [[nodiscard]] const DefinitionId& representative() const noexcept { return representative_; }
    [[nodiscard]] std::int32_t ordinal() const noexcept { return ordinal_; }

    [[nodiscard]] std::strong_ordering operator<=>(const DefinitionOccurrenceId& other) const noexcept = default;
    [[nodiscard]] bool operator==(const DefinitionOccurrenceId& other) const noexcept = default;

    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "DefinitionOccurrenceId[representative=<id text>, ordinal=<n>]"; runtime
    // identity builds keys from it.
    [[nodiscard]] std::string toString() const;

private:
    DefinitionId representative_;
    std::int32_t ordinal_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::DefinitionGroupId> {
    std::size_t operator()(const vesk::core::DefinitionGroupId& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};

template <>
struct std::hash<vesk::core::DefinitionId> {
    std::size_t operator()(const vesk::core::DefinitionId& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};

template <>
struct std::hash<vesk::core::DefinitionOccurrenceId> {
    std::size_t operator()(const vesk::core::DefinitionOccurrenceId& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
