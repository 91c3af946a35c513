#pragma once

#include <cstddef>
#include <string_view>

// How many terminal columns text takes, so an underline sits under the
// characters it marks: East Asian wide and full-width characters and emoji
// shown as pictures take two, combining marks and format characters none,
// everything else one.
namespace vesk::compiler {

[[nodiscard]] std::size_t displayWidth(char32_t codePoint) noexcept;

// The width of UTF-8 text (a malformed byte counts as one column).
[[nodiscard]] std::size_t displayWidth(std::string_view text) noexcept;

}  // namespace vesk::compiler
