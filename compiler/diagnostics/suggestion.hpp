#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// "did you mean" for a misspelt name: the known name closest to it by edit
// distance (insertions, deletions, substitutions and swaps of two neighbours),
// when it is close enough to be a slip rather than another name.
namespace vesk::compiler {

// The closest of `known` to `name`, or none when every one is too far: at most
// one edit for names of up to four characters, two up to eight, three beyond.
// Names differing only in case count as closest; ties go to the first.
[[nodiscard]] std::optional<std::string> closestName(std::string_view name, std::span<const std::string> known);

// "; did you mean 'value'?" for the closest name, or "".
[[nodiscard]] std::string didYouMean(std::string_view name, std::span<const std::string> known);

}  // namespace vesk::compiler
