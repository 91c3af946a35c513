#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

// The closed vocabularies of the system are each written once, as an X-macro list of constant names. These two
// element macros turn one such list into the enum's constants and into its name table, so the two cannot
// disagree; the templates below give the constants in order and an exact name index.
#define VESK_CONSTANT(constant) constant,
#define VESK_CONSTANT_NAME(constant) std::string_view(#constant),

// A list whose elements pair each constant with a text of its own (a code, a message, a printed form that is not
// the constant's name) gives the enum, the names and the texts in the same way.
#define VESK_TEXT_CONSTANT(constant, text) constant,
#define VESK_TEXT_CONSTANT_NAME(constant, text) std::string_view(#constant),
#define VESK_CONSTANT_TEXT(constant, text) std::string_view(text),

// The `name` function of an enum made from `list`, for a one-column list.
#define VESK_NAME_FUNCTION(Enum, list)                                     \
    [[nodiscard]] constexpr std::string_view name(Enum constant) noexcept {   \
        constexpr std::array names{list(VESK_CONSTANT_NAME)};             \
        return names[static_cast<std::size_t>(constant)];                     \
    }

// An enum and its `name` function, both from `list`.
#define VESK_NAMED_ENUM(Enum, list)        \
    enum class Enum { list(VESK_CONSTANT) }; \
    VESK_NAME_FUNCTION(Enum, list)

namespace vesk::base {

// The ordinal of a constant of one of these vocabularies (its position in the list).
template <typename E>
    requires std::is_enum_v<E>
[[nodiscard]] constexpr int ordinal(E constant) noexcept {
    return static_cast<int>(constant);
}

}  // namespace vesk::base

namespace vesk::base::detail {

template <typename E, std::size_t N>
[[nodiscard]] constexpr std::array<E, N> constantsInOrder() noexcept {
    std::array<E, N> constants{};
    for (std::size_t ordinal = 0; ordinal < N; ++ordinal) {
        constants[ordinal] = static_cast<E>(ordinal);
    }
    return constants;
}

// Exact, case-sensitive lookup of a constant by its name: a binary search over the names, sorted once when the
// index is built (at compile time for a constexpr index) by length, then content.
template <typename E, std::size_t N>
class NameIndex {
public:
    explicit constexpr NameIndex(const std::array<std::string_view, N>& names) noexcept {
        for (std::size_t ordinal = 0; ordinal < N; ++ordinal) {
            entries_[ordinal] = {names[ordinal], static_cast<E>(ordinal)};
        }
        std::sort(entries_.begin(), entries_.end(), byName);
    }

    [[nodiscard]] constexpr std::optional<E> find(std::string_view name) const noexcept {
        const auto found = std::lower_bound(entries_.begin(), entries_.end(), Entry{name, E{}}, byName);
        if (found != entries_.end() && found->first == name) {
            return found->second;
        }
        return std::nullopt;
    }

    // False when two constants share a name; the index is then ambiguous.
    [[nodiscard]] constexpr bool namesAreDistinct() const noexcept {
        return std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry& left, const Entry& right) {
                   return left.first == right.first;
               }) == entries_.end();
    }

private:
    using Entry = std::pair<std::string_view, E>;

    // Shorter names first, then by content: most probes are settled by the length alone.
    static constexpr bool byName(const Entry& left, const Entry& right) noexcept {
        if (left.first.size() != right.first.size()) {
            return left.first.size() < right.first.size();
        }
        return left.first < right.first;
    }

    std::array<Entry, N> entries_{};
};

}  // namespace vesk::base::detail
