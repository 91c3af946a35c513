#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The fixed parts of the program artifact's layout (docs/artifact.md): its
// magic, its format version and the names of its sections, in file order.
namespace vesk::core::artifact_format {

inline constexpr std::array<std::uint8_t, 8> magic{'V', 'E', 'S', 'K', 'P', 'R', 'O', 'G'};
// Raised whenever the layout changes; a reader accepts exactly its own version.
inline constexpr std::uint32_t formatVersion = 1;

// Every section begins with its four-letter name and its length in bytes.
#define VESK_ARTIFACT_SECTIONS(X) \
    X(sources, "SRCS")            \
    X(intrinsics, "INTR")         \
    X(groups, "GRPS")             \
    X(occurrences, "OCCS")        \
    X(sites, "SITE")              \
    X(identity, "RTID")           \
    X(annotations, "ANNO")
#define VESK_ARTIFACT_SECTION_CONSTANT(constant, text) constant,
#define VESK_ARTIFACT_SECTION_NAME(constant, text) std::string_view(text),
enum class Section : std::uint8_t { VESK_ARTIFACT_SECTIONS(VESK_ARTIFACT_SECTION_CONSTANT) };
inline constexpr std::array sectionNames{VESK_ARTIFACT_SECTIONS(VESK_ARTIFACT_SECTION_NAME)};
#undef VESK_ARTIFACT_SECTION_CONSTANT
#undef VESK_ARTIFACT_SECTION_NAME
#undef VESK_ARTIFACT_SECTIONS

[[nodiscard]] constexpr std::string_view name(Section section) noexcept {
    return sectionNames[static_cast<std::size_t>(section)];
}

// The deepest nesting of records (definitions, nodes, types, values) a reader
// accepts. Source texts stop far below it (the parser at 256 levels); a deeper
// tree could only come from a forged file, and equality, text and rewriting of
// such a tree would recurse deep enough to overflow the stack.
inline constexpr std::size_t maxNestingDepth = 2048;

}  // namespace vesk::core::artifact_format
