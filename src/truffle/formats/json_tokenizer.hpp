#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/tokenizer.hpp"

// A strict JSON pull tokenizer over UTF-8 bytes: no comments, single quotes,
// unquoted names, NaN or Infinity, leading zeros or plus signs, trailing
// commas or missing values. Root values may follow one another, separated by
// white space (the engine refuses a second one). String escapes may produce
// unpaired surrogates, which runtime text holds. Enforces the read
// constraints on nesting, number length and name length; string lengths are
// the engine's check. Locations count bytes.
namespace vesk::truffle {

class JsonTokenizer final : public Tokenizer {
public:
    // `input` must outlive the tokenizer.
    explicit JsonTokenizer(std::string_view input) noexcept : input_(input) {}

protected:
    bool advance(Token& token) override;

private:
    enum class Expect { Value, ValueOrEnd, Name, NameOrEnd, Colon, CommaOrEnd };

    void skipWhitespace() noexcept;
    [[nodiscard]] bool atEnd() const noexcept { return position_ >= input_.size(); }
    void value(Token& token);
    void string(std::u16string& out, bool isName);
    void number(Token& token);
    void literal(std::string_view word, TokenKind kind, Token& token);
    void open(TokenKind kind, char closer, Token& token);
    void close(char closer, Token& token);
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failAt(std::size_t position, const std::string& message) const;
    [[noreturn]] void unexpected() const;
    [[nodiscard]] FormatLocation locationAt(std::size_t position) const noexcept;

    std::string_view input_;
    std::size_t position_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
    std::vector<char> containers_;  // '}' or ']' for each open container
    Expect expect_ = Expect::Value;
};

}  // namespace vesk::truffle
