/*
 * Gives each token kind its display text and its enumerator name, and tells keywords from plain
 * identifiers. The switches, the lookup table and the enum expand the same X-macro lists, so a new
 * punctuation mark or keyword reaches them together. Literal kinds and the other special kinds are
 * written out by hand in both switches.
 */
#include "compiler/syntax/token.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::compiler {

std::string_view describe(TokenKind kind) noexcept {
    switch (kind) {
        case TokenKind::EndOfFile: return "end of file";
        case TokenKind::Invalid: return "invalid character";
        case TokenKind::Identifier: return "identifier";
        case TokenKind::IntegerLiteral: return "integer literal";
        case TokenKind::LongLiteral: return "long literal";
        case TokenKind::DoubleLiteral: return "double literal";
        case TokenKind::StringLiteral: return "string literal";
        case TokenKind::CodePointLiteral: return "code point literal";
#define VESK_TOKEN_DESCRIBE(name, spelling) \
    case TokenKind::name: return spelling;
        VESK_PUNCTUATION(VESK_TOKEN_DESCRIBE)
        VESK_KEYWORDS(VESK_TOKEN_DESCRIBE)
#undef VESK_TOKEN_DESCRIBE
    }
    return "token";
}

std::string_view name(TokenKind kind) noexcept {
    switch (kind) {
        case TokenKind::EndOfFile: return "EndOfFile";
        case TokenKind::Invalid: return "Invalid";
        case TokenKind::Identifier: return "Identifier";
        case TokenKind::IntegerLiteral: return "IntegerLiteral";
        case TokenKind::LongLiteral: return "LongLiteral";
        case TokenKind::DoubleLiteral: return "DoubleLiteral";
        case TokenKind::StringLiteral: return "StringLiteral";
        case TokenKind::CodePointLiteral: return "CodePointLiteral";
#define VESK_TOKEN_NAME(name, spelling) \
    case TokenKind::name: return #name;
        VESK_PUNCTUATION(VESK_TOKEN_NAME)
        VESK_KEYWORDS(VESK_TOKEN_NAME)
#undef VESK_TOKEN_NAME
    }
    return "Token";
}

namespace {

using KeywordEntry = std::pair<std::string_view, TokenKind>;

// Sorted by spelling (the X-macro lists them in that order) for binary search.
constexpr std::array keywords{
#define VESK_KEYWORD_ENTRY(name, spelling) KeywordEntry{spelling, TokenKind::name},
    VESK_KEYWORDS(VESK_KEYWORD_ENTRY)
#undef VESK_KEYWORD_ENTRY
};

// The search in keywordKind needs this order, so a keyword added out of place in the list fails to
// compile instead of being missed.
static_assert(std::is_sorted(keywords.begin(), keywords.end(),
                             [](const KeywordEntry& a, const KeywordEntry& b) { return a.first < b.first; }));

}  // namespace

TokenKind keywordKind(std::string_view word) noexcept {
    const auto it = std::lower_bound(keywords.begin(), keywords.end(), word,
                                     [](const KeywordEntry& entry, std::string_view w) { return entry.first < w; });
    // The search stops at the first spelling not below the word: "classy" lands on "constructor"
    // and "zoo" on the end. Hence the end test comes first and equality is still required.
    return it != keywords.end() && it->first == word ? it->second : TokenKind::Identifier;
}

bool isKeyword(TokenKind kind) noexcept {
    // Works because the enum lists the keywords last and without gaps. A new first or last
    // keyword, such as "abstract", must replace the bound here.
    return kind >= TokenKind::KwAnnotation && kind <= TokenKind::KwYield;
}

}  // namespace vesk::compiler
