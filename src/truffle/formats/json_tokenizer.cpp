/*
 * Splits UTF-8 JSON text into tokens, one per call of advance, and checks the grammar on the way.
 * What may come next is held in expect_, and a stack of closing characters tells which containers
 * are open; together they replace a recursive parser. Each token reader starts at position_ and
 * leaves it just behind what it read. Text is decoded to UTF-16, while numbers are kept as
 * written. Failures are thrown as StreamFailure with a location, and a flag sets exceeded limits
 * apart from malformed input.
 */
#include "truffle/formats/json_tokenizer.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "truffle/formats/stream_limits.hpp"

namespace vesk::truffle {
namespace {

// Printable ASCII is shown in quotes, other bytes in hexadecimal, so a message stays readable: a
// line feed gives "byte 0x0A".
std::string describe(unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        return std::string("'") + static_cast<char>(byte) + "'";
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xF];
}

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Characters that may not follow a number or literal directly.
bool continuesToken(char c) noexcept {
    // Letters count as well as digits, so 12abc and truex are refused as a whole instead of being
    // split into two tokens.
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-' ||
           c == '_';
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        // Code points above U+FFFF become a surrogate pair. For U+1F600 the rest is 0xF600: its
        // upper ten bits 0x3D give 0xD83D, its lower ten 0x200 give 0xDE00.
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

}  // namespace

// Takes a byte offset and derives the column from the current line's start, so it fits only
// positions on the line being read. The offset counts from 0, the column from 1 and in bytes. Each
// value is capped before the cast, as it may not fit 32 bits.
FormatLocation JsonTokenizer::locationAt(std::size_t position) const noexcept {
    constexpr std::size_t cap = 2147483647;
    // A failure on a line break reports the line it ends.
    const std::size_t column = position >= lineStart_ ? position - lineStart_ + 1 : 1;
    return {static_cast<std::int32_t>(std::min(position, cap)), static_cast<std::int32_t>(std::min(line_, cap)),
            static_cast<std::int32_t>(std::min(column, cap))};
}

void JsonTokenizer::failAt(std::size_t position, const std::string& message) const {
    throw StreamFailure(message, false, locationAt(position));
}

void JsonTokenizer::fail(const std::string& message) const { failAt(position_, message); }

void JsonTokenizer::unexpected() const {
    if (atEnd()) {
        // The stack tells input that stops where a root value was due from input that leaves an
        // array or object open.
        fail(containers_.empty() ? "unexpected end of input" : "unexpected end of input within a container");
    }
    fail("unexpected character " + describe(static_cast<unsigned char>(input_[position_])));
}

void JsonTokenizer::skipWhitespace() noexcept {
    while (position_ < input_.size()) {
        const char c = input_[position_];
        if (c == '\n') {
            ++line_;
            // Line breaks are counted here alone; that is enough, because a raw one inside a
            // string is refused. A carriage return by itself starts no new line.
            lineStart_ = position_ + 1;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++position_;
    }
}

bool JsonTokenizer::advance(Token& token) {
    skipWhitespace();
    switch (expect_) {
        case Expect::Value:
            // The input may end only here, between root values; inside a container value() reports
            // the end as a failure. After a root value the state is Value again, so a second one,
            // as in "1 2", is read as a further token.
            if (atEnd() && containers_.empty()) {
                return false;
            }
            value(token);
            return true;
        // This state holds only right after '[', which lets [] close. After a comma value() is
        // called directly and refuses ']', so [1,] fails.
        case Expect::ValueOrEnd:
            if (!atEnd() && input_[position_] == ']') {
                close(']', token);
                return true;
            }
            value(token);
            return true;
        case Expect::NameOrEnd:
            if (!atEnd() && input_[position_] == '}') {
                close('}', token);
                return true;
            }
            // An object's first place takes a name or '}', but after a comma only a name will do,
            // so {"a":1,} fails.
            [[fallthrough]];
        case Expect::Name:
            if (atEnd() || input_[position_] != '"') {
                if (atEnd()) {
                    unexpected();
                }
                fail("expected a double-quoted member name but found " +
                     describe(static_cast<unsigned char>(input_[position_])));
            }
            string(token.text, true);
            token.kind = TokenKind::FIELD_NAME;
            expect_ = Expect::Colon;
            return true;
        case Expect::Colon:
            if (atEnd() || input_[position_] != ':') {
                if (atEnd()) {
                    unexpected();
                }
                fail("expected ':' after a member name but found " +
                     describe(static_cast<unsigned char>(input_[position_])));
            }
            // The colon is no token of its own: the same call goes on to the value, which also
            // sets the next state.
            ++position_;
            skipWhitespace();
            value(token);
            return true;
        case Expect::CommaOrEnd: {
            if (atEnd()) {
                unexpected();
            }
            const char c = input_[position_];
            // The stack is not empty here, since this state is set only while a container is open.
            // Its top is the very character that closes it, so a ']' within an object falls
            // through to the failure below.
            if (c == containers_.back()) {
                close(c, token);
                return true;
            }
            if (c != ',') {
                fail("expected ',' or '" + std::string(1, containers_.back()) + "' but found " +
                     describe(static_cast<unsigned char>(c)));
            }
            ++position_;
            skipWhitespace();
            if (containers_.back() == '}') {
                expect_ = Expect::Name;
                // Recurses one level at most: the state is now Name, which reads the name and
                // returns.
                return advance(token);
            }
            value(token);
            return true;
        }
    }
    return false;
}

void JsonTokenizer::value(Token& token) {
    if (atEnd()) {
        unexpected();
    }
    switch (input_[position_]) {
        // Opening a container returns at once, because open() has set the state for its first
        // element; the line after the switch would overwrite it.
        case '{': open(TokenKind::START_OBJECT, '}', token); return;
        case '[': open(TokenKind::START_ARRAY, ']', token); return;
        case '"':
            string(token.text, false);
            token.kind = TokenKind::VALUE_STRING;
            break;
        case 't': literal("true", TokenKind::VALUE_TRUE, token); break;
        case 'f': literal("false", TokenKind::VALUE_FALSE, token); break;
        case 'n': literal("null", TokenKind::VALUE_NULL, token); break;
        default:
            if (input_[position_] == '-' || isDigit(input_[position_])) {
                number(token);
                break;
            }
            unexpected();
    }
    // A finished scalar is followed by a comma or the closer inside a container, and by another
    // root value or the end outside.
    expect_ = containers_.empty() ? Expect::Value : Expect::CommaOrEnd;
}

void JsonTokenizer::open(TokenKind kind, char closer, Token& token) {
    // Checked before the push, so exactly StreamLimits::depth containers may be open; the next
    // opener fails at its own position with the limit flag set.
    if (containers_.size() == StreamLimits::depth) {
        throw StreamFailure("nesting depth " + std::to_string(containers_.size() + 1) + " exceeds the maximum of " +
                                std::to_string(StreamLimits::depth),
                            true, locationAt(position_));
    }
    ++position_;
    containers_.push_back(closer);
    token.kind = kind;
    expect_ = closer == '}' ? Expect::NameOrEnd : Expect::ValueOrEnd;
}

void JsonTokenizer::close(char closer, Token& token) {
    ++position_;
    // Callers have matched the closer with the innermost container, so one is there to pop. The
    // new top then decides the state of the place after it.
    containers_.pop_back();
    token.kind = closer == '}' ? TokenKind::END_OBJECT : TokenKind::END_ARRAY;
    expect_ = containers_.empty() ? Expect::Value : Expect::CommaOrEnd;
}

void JsonTokenizer::literal(std::string_view word, TokenKind kind, Token& token) {
    const std::size_t begin = position_;
    std::size_t end = begin;
    // Takes the whole run of token characters before comparing, so "nul" and "nullable" both fail
    // and are reported in full, up to 64 characters.
    while (end < input_.size() && continuesToken(input_[end])) {
        ++end;
    }
    if (input_.substr(begin, end - begin) != word) {
        failAt(begin, "unrecognized token '" + std::string(input_.substr(begin, std::min<std::size_t>(end - begin, 64))) +
                          "'");
    }
    position_ = end;
    token.kind = kind;
}

// Checks the JSON number grammar step by step and keeps the text unconverted, so no precision is
// lost here. In -0.5e+3 it passes the sign, the single zero, the fraction and the signed exponent,
// and the result is a float of length 7.
void JsonTokenizer::number(Token& token) {
    const std::size_t begin = position_;
    auto digits = [&] {
        const std::size_t first = position_;
        while (!atEnd() && isDigit(input_[position_])) {
            ++position_;
        }
        return position_ - first;
    };
    bool integral = true;
    if (input_[position_] == '-') {
        ++position_;
    }
    // value() comes here only on '-' or a digit, so a digit can be missing only after the sign.
    if (atEnd() || !isDigit(input_[position_])) {
        fail("expected a digit after '-'");
    }
    // A zero must be the whole integer part: 0 and 0.5 pass, 012 and -01 fail at the number's
    // start.
    if (input_[position_] == '0') {
        ++position_;
        if (!atEnd() && isDigit(input_[position_])) {
            failAt(begin, "leading zeros are not allowed in numbers");
        }
    } else {
        digits();
    }
    if (!atEnd() && input_[position_] == '.') {
        // The kind follows the notation, not the value: 1.0 and 1e3 are floats though both are
        // whole.
        integral = false;
        ++position_;
        if (digits() == 0) {
            fail("expected a digit after the decimal point");
        }
    }
    if (!atEnd() && (input_[position_] == 'e' || input_[position_] == 'E')) {
        integral = false;
        ++position_;
        if (!atEnd() && (input_[position_] == '+' || input_[position_] == '-')) {
            ++position_;
        }
        if (digits() == 0) {
            fail("expected a digit in the exponent");
        }
    }
    // Catches what would otherwise run into the number, such as the second point of 1.2.3, and
    // reports that character.
    if (!atEnd() && continuesToken(input_[position_])) {
        unexpected();
    }
    const std::size_t length = position_ - begin;
    // The length covers sign, point and exponent as well as the digits.
    if (length > StreamLimits::numberLength) {
        throw StreamFailure("number length " + std::to_string(length) + " exceeds the maximum of " +
                                std::to_string(StreamLimits::numberLength),
                            true, locationAt(begin));
    }
    token.number.assign(input_.substr(begin, length));
    token.kind = integral ? TokenKind::VALUE_NUMBER_INT : TokenKind::VALUE_NUMBER_FLOAT;
}

// Decodes a string from its opening quote to behind its closing one, in turns: a plain run, then
// one quote, escape or multi-byte sequence. The output is cleared first, so its storage can serve
// again from token to token.
void JsonTokenizer::string(std::u16string& out, bool isName) {
    const std::size_t begin = position_;
    ++position_;
    out.clear();
    while (true) {
        // Copy a run of plain ASCII at once.
        const std::size_t run = position_;
        while (position_ < input_.size()) {
            const auto byte = static_cast<unsigned char>(input_[position_]);
            if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) {
                break;
            }
            ++position_;
        }
        // Widened in place: appending the char range would build a temporary.
        const std::size_t length = out.size();
        out.resize(length + (position_ - run));
        // Every byte of the run is below 0x80, so widening each to a 16-bit unit gives its code
        // point directly.
        std::copy(input_.data() + run, input_.data() + position_, out.data() + length);
        // The failure points at the opening quote, since the end of the input would not show which
        // string was left open.
        if (atEnd()) {
            failAt(begin, "unterminated string");
        }
        const auto byte = static_cast<unsigned char>(input_[position_]);
        if (byte == '"') {
            ++position_;
            break;
        }
        if (byte < 0x20) {
            fail("control character " + describe(byte) + " must be escaped in a string");
        }
        if (byte == '\\') {
            const std::size_t escape = position_;
            if (position_ + 1 >= input_.size()) {
                failAt(begin, "unterminated string");
            }
            const char c = input_[position_ + 1];
            position_ += 2;
            switch (c) {
                case '"': out += u'"'; break;
                case '\\': out += u'\\'; break;
                case '/': out += u'/'; break;
                case 'b': out += u'\b'; break;
                case 'f': out += u'\f'; break;
                case 'n': out += u'\n'; break;
                case 'r': out += u'\r'; break;
                case 't': out += u'\t'; break;
                case 'u': {
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = position_ < input_.size() ? hexDigit(input_[position_]) : -1;
                        if (digit < 0) {
                            failAt(escape, "invalid \\u escape: expected four hexadecimal digits");
                        }
                        unit = static_cast<char16_t>(unit * 16 + digit);
                        ++position_;
                    }
                    out += unit;
                    break;
                }
                default:
                    failAt(escape, "invalid escape " + describe(static_cast<unsigned char>(c)) + " in a string");
            }
        } else {
            // One UTF-8 sequence, strictly: no overlong forms, surrogates or
            // values above U+10FFFF.
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
            // The mask keeps the lead byte's payload. For C3 A9 that is 3, and the loop below
            // makes 3 * 64 + 41 = 233, which is U+00E9.
            char32_t codePoint = byte & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
            // A length of 0 means a continuation byte without a lead. The bound is tested before
            // the loop, so a sequence cut off by the end of the input is refused without reading
            // past it.
            bool valid = length != 0 && byte < 0xF5 && byte != 0xC0 && byte != 0xC1 &&
                         position_ + length <= input_.size();
            for (std::size_t i = 1; valid && i < length; ++i) {
                const auto next = static_cast<unsigned char>(input_[position_ + i]);
                valid = (next & 0xC0) == 0x80;
                codePoint = (codePoint << 6) | (next & 0x3F);
            }
            // The decoded value shows what the lead byte alone cannot: E0 80 80 yields 0, an
            // overlong form, and ED A0 80 yields 0xD800, a surrogate.
            valid = valid && !(length == 3 && codePoint < 0x800) && !(length == 4 && codePoint < 0x10000) &&
                    !(codePoint >= 0xD800 && codePoint <= 0xDFFF) && codePoint <= 0x10FFFF;
            if (!valid) {
                fail("invalid UTF-8 " + describe(byte));
            }
            appendUtf16(out, codePoint);
            position_ += length;
        }
    }
    if (isName && out.size() > StreamLimits::nameLength) {
        throw StreamFailure("name length " + std::to_string(out.size()) + " exceeds the maximum of " +
                                std::to_string(StreamLimits::nameLength),
                            true, locationAt(begin));
    }
}

}  // namespace vesk::truffle
