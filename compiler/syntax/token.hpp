#pragma once

#include <cstdint>
#include <string_view>

// Tokens of Vesk source. A token records where it lies three ways: in bytes
// (to slice the UTF-8 text), in UTF-16 code units (the unit of the runtime's
// source spans) and as line and column (the column counts UTF-16 code units
// from 1), so nothing is recomputed when a span or a diagnostic is made.
namespace vesk::compiler {

// X(name, spelling): punctuation and operators. The lexer never makes
// GreaterEqual: it reads `>` alone (so `List<List<T>>` closes twice), and the
// parser fuses a `>` and an `=` written together into one GreaterEqual token,
// keeping the consumed `=` token in the list behind it, flagged Fused.
#define VESK_PUNCTUATION(X)     \
    X(LeftParen, "(")           \
    X(RightParen, ")")          \
    X(LeftBrace, "{")           \
    X(RightBrace, "}")          \
    X(LeftBracket, "[")         \
    X(RightBracket, "]")        \
    X(Comma, ",")               \
    X(Dot, ".")                 \
    X(QuestionDot, "?.")        \
    X(Colon, ":")               \
    X(ColonColon, "::")         \
    X(Semicolon, ";")           \
    X(Question, "?")            \
    X(QuestionQuestion, "??")   \
    X(Bang, "!")                \
    X(BangBang, "!!")           \
    X(BangEqual, "!=")          \
    X(Equal, "=")               \
    X(EqualEqual, "==")         \
    X(Less, "<")                \
    X(LessEqual, "<=")          \
    X(Greater, ">")             \
    X(GreaterEqual, ">=")       \
    X(Plus, "+")                \
    X(PlusPlus, "++")           \
    X(Minus, "-")               \
    X(Arrow, "->")              \
    X(Star, "*")                \
    X(Slash, "/")               \
    X(Percent, "%")             \
    X(AmpAmp, "&&")             \
    X(PipePipe, "||")           \
    X(At, "@")                  \
    X(Underscore, "_")

// X(name, spelling): reserved words. `get`, `set` and `as` are not reserved:
// they are recognised by their text where the grammar expects them.
#define VESK_KEYWORDS(X)                 \
    X(KwAnnotation, "annotation")        \
    X(KwBreak, "break")                  \
    X(KwCase, "case")                    \
    X(KwCatch, "catch")                  \
    X(KwClass, "class")                  \
    X(KwConstructor, "constructor")      \
    X(KwContinue, "continue")            \
    X(KwElse, "else")                    \
    X(KwEnum, "enum")                    \
    X(KwExtends, "extends")              \
    X(KwExtension, "extension")          \
    X(KwFalse, "false")                  \
    X(KwFinally, "finally")              \
    X(KwFor, "for")                      \
    X(KwFun, "fun")                      \
    X(KwIf, "if")                        \
    X(KwImplements, "implements")        \
    X(KwImport, "import")                \
    X(KwIn, "in")                        \
    X(KwInterface, "interface")          \
    X(KwInternal, "internal")            \
    X(KwLet, "let")                      \
    X(KwNull, "null")                    \
    X(KwOverride, "override")            \
    X(KwPackage, "package")              \
    X(KwPrivate, "private")              \
    X(KwProperty, "property")            \
    X(KwPublic, "public")                \
    X(KwReturn, "return")                \
    X(KwStruct, "struct")                \
    X(KwSuper, "super")                  \
    X(KwSwitch, "switch")                \
    X(KwThis, "this")                    \
    X(KwThrow, "throw")                  \
    X(KwTrue, "true")                    \
    X(KwTry, "try")                      \
    X(KwVar, "var")                      \
    X(KwWhile, "while")                  \
    X(KwYield, "yield")

enum class TokenKind : std::uint8_t {
    EndOfFile,
    Invalid,  // a character no token begins with; the lexer has reported it
    Identifier,
    IntegerLiteral,
    LongLiteral,
    DoubleLiteral,
    StringLiteral,
    CodePointLiteral,
#define VESK_TOKEN_ENUM(name, spelling) name,
    VESK_PUNCTUATION(VESK_TOKEN_ENUM) VESK_KEYWORDS(VESK_TOKEN_ENUM)
#undef VESK_TOKEN_ENUM
};

// How a token kind is shown in diagnostics and dumps: the spelling of
// punctuation and keywords, a description of the others.
[[nodiscard]] std::string_view describe(TokenKind kind) noexcept;
[[nodiscard]] std::string_view name(TokenKind kind) noexcept;

// The keyword of that spelling, or Identifier when it is none.
[[nodiscard]] TokenKind keywordKind(std::string_view word) noexcept;
[[nodiscard]] bool isKeyword(TokenKind kind) noexcept;

struct Token {
    enum Flags : std::uint8_t {
        NewlineBefore = 1,  // a line break separates it from the previous token
        Escaped = 2,        // an identifier written in backticks
        Malformed = 4,      // a literal the lexer reported; its value is not to be checked again
        Fused = 8,          // the `=` of a `>=` that the parser fused into the token before it
    };

    TokenKind kind = TokenKind::EndOfFile;
    std::uint8_t flags = 0;
    std::uint32_t byteStart = 0;
    std::uint32_t byteEnd = 0;
    std::uint32_t utf16Start = 0;
    std::uint32_t utf16End = 0;
    std::uint32_t line = 1;
    std::uint32_t column = 1;

    [[nodiscard]] bool newlineBefore() const noexcept { return (flags & NewlineBefore) != 0; }
    [[nodiscard]] bool escaped() const noexcept { return (flags & Escaped) != 0; }
    [[nodiscard]] bool malformed() const noexcept { return (flags & Malformed) != 0; }
};

}  // namespace vesk::compiler
