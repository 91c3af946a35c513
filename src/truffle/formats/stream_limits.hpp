#pragma once

#include <cstddef>

// The fixed limits of the JSON and YAML engines, shared by the engine's own
// checks and by its tokenizers and generators, which enforce the same bounds.
namespace vesk::truffle::StreamLimits {

inline constexpr std::size_t documentBytes = 8'388'608;
inline constexpr std::size_t depth = 128;
inline constexpr std::size_t numberLength = 1000;
inline constexpr std::size_t stringLength = 1'048'576;  // UTF-16 code units
inline constexpr std::size_t nameLength = 1'048'576;
inline constexpr std::size_t elements = 1'000'000;
// The YAML tokenizer's own bound on one document, in code points.
inline constexpr std::size_t yamlCodePoints = 3'145'728;

}  // namespace vesk::truffle::StreamLimits
