#include "truffle/formats/tokenizer.hpp"

namespace vesk::truffle {

std::string_view name(TokenKind kind) noexcept {
    switch (kind) {
#define VESK_TOKEN_KIND(constant, text) \
    case TokenKind::constant:           \
        return text;
        VESK_TOKEN_KINDS(VESK_TOKEN_KIND)
#undef VESK_TOKEN_KIND
    }
    return "";
}

}  // namespace vesk::truffle
