#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/named_constants.hpp"

// The pull tokenizer that the engine walks: one token at a time, in the kinds
// below. Failures are StreamFailures (malformed text, or a constraint).
namespace vesk::truffle {

#define VESK_TOKEN_KINDS(X)                          \
    X(START_OBJECT, "start_object")                  \
    X(END_OBJECT, "end_object")                      \
    X(START_ARRAY, "start_array")                    \
    X(END_ARRAY, "end_array")                        \
    X(FIELD_NAME, "field_name")                      \
    X(VALUE_STRING, "value_string")                  \
    X(VALUE_NUMBER_INT, "value_number_int")          \
    X(VALUE_NUMBER_FLOAT, "value_number_float")      \
    X(VALUE_TRUE, "value_true")                      \
    X(VALUE_FALSE, "value_false")                    \
    X(VALUE_NULL, "value_null")                      \
    X(VALUE_EMBEDDED_OBJECT, "value_embedded_object") \
    X(NOT_AVAILABLE, "not_available")

enum class TokenKind { VESK_TOKEN_KINDS(VESK_TEXT_CONSTANT) };

// The kind's name as messages write it ("start_object").
[[nodiscard]] std::string_view name(TokenKind kind) noexcept;

// The current token. `text` is a member name or a string's content, `number`
// a number's text (ASCII); both stay valid until the next advance. The flags
// are YAML's native metadata: an alias, an anchor, an explicit tag.
struct Token {
    TokenKind kind = TokenKind::NOT_AVAILABLE;
    std::u16string text;
    std::string number;
    bool alias = false;
    bool anchor = false;
    bool tag = false;
};

class Tokenizer {
public:
    Tokenizer() = default;
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;
    virtual ~Tokenizer() = default;

    // Advances one token; false at the end of the input, where no token is
    // current. Within a container the end of input is malformed text.
    [[nodiscard]] bool next() {
        present_ = advance(token_);
        return present_;
    }
    [[nodiscard]] bool present() const noexcept { return present_; }
    [[nodiscard]] const Token& token() const noexcept { return token_; }
    [[nodiscard]] Token& token() noexcept { return token_; }

protected:
    // Fills `token` with the next token, or returns false at the end.
    virtual bool advance(Token& token) = 0;

private:
    Token token_;
    bool present_ = false;
};

}  // namespace vesk::truffle
