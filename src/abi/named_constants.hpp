#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

// The closed vocabularies of the ABI are each written once, as an X-macro list of constant names. These two
// element macros turn one such list into the enum's constants and into its name table, so the two cannot
// disagree; the templates below give the constants in order and an exact name index.
#define VESK_ABI_CONSTANT(constant) constant,
#define VESK_ABI_CONSTANT_NAME(constant) std::string_view(#constant),

namespace vesk::abi {

// The ordinal of a constant of one of the ABI's vocabularies (its position in the list).
template <typename E>
    requires std::is_enum_v<E>
[[nodiscard]] constexpr int ordinal(E constant) noexcept {
    return static_cast<int>(constant);
}

}  // namespace vesk::abi

namespace vesk::abi::detail {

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

}  // namespace vesk::abi::detail
