#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The program an executable carries, embedded by the CMake function
// vesk_add_program, which also defines these two functions for its target.
namespace vesk::core {

// The artifact's bytes, part of the executable image (read with readProgramArtifact).
[[nodiscard]] std::span<const std::uint8_t> embeddedProgram() noexcept;
// The program's entry, "package.function".
[[nodiscard]] std::string_view embeddedProgramEntry() noexcept;

}  // namespace vesk::core
