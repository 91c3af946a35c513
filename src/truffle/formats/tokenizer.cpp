/*
 * Looks up the text of a token kind in a table indexed by enumerator.
 */
#include "truffle/formats/tokenizer.hpp"

#include <array>
#include <cstddef>

namespace vesk::truffle {

std::string_view name(TokenKind kind) noexcept {
    constexpr std::array texts{VESK_TOKEN_KINDS(VESK_CONSTANT_TEXT)};
    return texts[static_cast<std::size_t>(kind)];
}

}  // namespace vesk::truffle
