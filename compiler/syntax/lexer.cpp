/*
 * Turns the text of a source file into a list of tokens and reports malformed input as diagnostics
 * without stopping at the first error. The run loop alternates between skipping white space and
 * comments and scanning one token, choosing the scanner by the first byte. Scanners share one
 * cursor, kept as a byte offset, a UTF-16 offset and a line, and they move it only through the
 * advance methods so that the three stay in step. Tokens record kinds, flags and positions;
 * numbers and escapes are checked here but their values are not stored.
 */
#include "compiler/syntax/lexer.hpp"

#include <string>

namespace vesk::compiler {
namespace {

// Only ASCII letters match. Bytes from 0x80 up fail these ranges whether char is signed or not, so
// a non-ASCII letter outside literals and comments ends up as an Invalid token.
constexpr bool isIdentifierStart(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isIdentifierPart(char c) noexcept { return isIdentifierStart(c) || isDigit(c); }
constexpr bool isHexDigit(char c) noexcept {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One Lexer serves one run: nothing resets the cursor, so a second call to run would start at the
// end of the text.
class Lexer {
public:
    Lexer(const SourceFile& file, DiagnosticList& diagnostics)
        : file_(file), text_(file.text()), diagnostics_(diagnostics) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        tokens.reserve(text_.size() / 4 + 16);
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {  // a byte order mark is not text
            // Only the byte offset moves past the mark. UTF-16 offsets and columns start after it,
            // so the first character still has column 1, while its byteStart is 3.
            pos_ = 3;
        }
        bool newline = false;
        for (;;) {
            // skipTrivia must be the left operand, or a newline already seen would short-circuit
            // the call and nothing would be skipped. The old value is kept because a scan that
            // made no token leaves its line break to be flagged on the next one.
            newline = skipTrivia() || newline;
            Token token;
            token.flags = newline ? Token::NewlineBefore : 0;
            token.byteStart = static_cast<std::uint32_t>(pos_);
            token.utf16Start = utf16_;
            token.line = line_;
            token.column = column();
            if (pos_ >= text_.size()) {
                token.kind = TokenKind::EndOfFile;
                // The end token is empty: start and end coincide. It comes last in the list even
                // for an empty text, and it too shows whether a line break came before it.
                finish(token);
                tokens.push_back(token);
                return tokens;
            }
            if (scanToken(token)) {
                finish(token);
                tokens.push_back(token);
                newline = false;
            }
        }
    }

private:
    [[nodiscard]] char peek(std::size_t ahead = 0) const noexcept {
        // Past the end this gives '\0', which a NUL byte in the text also gives. Loops that must
        // tell the two apart compare pos_ with the text size.
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    // Columns are 1-based and count UTF-16 units, not bytes or code points.
    [[nodiscard]] std::uint32_t column() const noexcept { return utf16_ - lineStartUtf16_ + 1; }

    void finish(Token& token) const noexcept {
        token.byteEnd = static_cast<std::uint32_t>(pos_);
        token.utf16End = utf16_;
    }

    [[nodiscard]] SourcePosition here() const noexcept {
        return {static_cast<std::uint32_t>(pos_), utf16_, line_, column()};
    }

    void error(DiagnosticCode code, const SourcePosition& at, std::string message) {
        // The diagnostic carries the address of the file, not a copy, so the SourceFile must stay
        // alive and in place for as long as that address is followed.
        diagnostics_.report({code, &file_, at, std::move(message)});
    }

    // Advances over one ASCII byte that is not a line break.
    void advance() noexcept {
        ++pos_;
        ++utf16_;
    }

    // Advances over a line break (LF, CR or CRLF) at pos_.
    void advanceLineBreak() noexcept {
        // CRLF takes two bytes and two UTF-16 units but raises line_ once, which matches the line
        // table of SourceFile.
        if (text_[pos_] == '\r' && peek(1) == '\n') {
            advance();
        }
        advance();
        ++line_;
        lineStartUtf16_ = utf16_;
    }

    // Advances over one code point of any width; reports malformed UTF-8 and
    // skips one byte of it. Returns the code point (U+FFFD when malformed).
    char32_t advanceCodePoint() {
        const auto lead = static_cast<unsigned char>(text_[pos_]);
        if (lead < 0x80) {
            advance();
            return lead;
        }
        // A length left at 0 marks a byte that cannot lead a sequence: a stray continuation byte,
        // 0xC0, 0xC1, or anything above 0xF4. The minimum rejects overlong forms, such as E0 80
        // 80, which decodes to 0 although three bytes must hold at least 0x800.
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        }
        bool valid = length != 0 && pos_ + static_cast<std::size_t>(length) <= text_.size();
        for (int i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[pos_ + static_cast<std::size_t>(i)]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 to
            // 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        valid = valid && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        if (!valid) {
            error(DiagnosticCode::InvalidUtf8, here(), "the text is not valid UTF-8");
            // Only one byte is skipped, so scanning resumes at the very next byte and a valid
            // character behind a broken sequence is not lost. The skipped byte counts as one
            // UTF-16 unit.
            advance();
            return 0xFFFD;
        }
        pos_ += static_cast<std::size_t>(length);
        // Code points from 0x10000 up take a surrogate pair in UTF-16: a four-byte emoji moves
        // pos_ by 4 and utf16_ by 2.
        utf16_ += value >= 0x10000 ? 2 : 1;
        return value;
    }

    // Skips white space and comments; true when a line break was crossed.
    bool skipTrivia() {
        bool newline = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\f') {
                advance();
            } else if (c == '\n' || c == '\r') {
                advanceLineBreak();
                newline = true;
            } else if (c == '/' && peek(1) == '/') {
                // Stops in front of the line break, so the outer loop counts it and sets newline.
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') {
                    advanceCodePoint();
                }
            } else if (c == '/' && peek(1) == '*') {
                // The call stands first so that an earlier newline cannot short-circuit it;
                // otherwise the comment would never be consumed and the loop would not end.
                newline = skipBlockComment() || newline;
            } else {
                break;
            }
        }
        return newline;
    }

    // Block comments nest, so a commented-out region may hold comments.
    bool skipBlockComment() {
        const SourcePosition start = here();
        advance();
        advance();
        int depth = 1;
        bool newline = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '*' && peek(1) == '/') {
                advance();
                advance();
                if (--depth == 0) {
                    return newline;
                }
            } else if (c == '/' && peek(1) == '*') {
                advance();
                advance();
                ++depth;
            } else if (c == '\n' || c == '\r') {
                advanceLineBreak();
                newline = true;
            } else {
                advanceCodePoint();
            }
        }
        // Reported at the outermost opening, since the cursor is by now at the end of the text,
        // where run adds the end token.
        error(DiagnosticCode::UnterminatedComment, start, "unterminated block comment");
        return newline;
    }

    // Scans one token starting at pos_; false when the bytes made no token
    // (a malformed escaped identifier, reported and skipped).
    bool scanToken(Token& token) {
        const char c = text_[pos_];
        if (isIdentifierStart(c)) {
            scanWord(token);
            return true;
        }
        if (isDigit(c)) {
            scanNumber(token);
            return true;
        }
        switch (c) {
            case '"': scanString(token); return true;
            case '\'': scanCodePoint(token); return true;
            case '`': return scanEscapedIdentifier(token);
            case '(': return single(token, TokenKind::LeftParen);
            case ')': return single(token, TokenKind::RightParen);
            case '{': return single(token, TokenKind::LeftBrace);
            case '}': return single(token, TokenKind::RightBrace);
            case '[': return single(token, TokenKind::LeftBracket);
            case ']': return single(token, TokenKind::RightBracket);
            case ',': return single(token, TokenKind::Comma);
            case '.': return single(token, TokenKind::Dot);
            case ';': return single(token, TokenKind::Semicolon);
            case '@': return single(token, TokenKind::At);
            case '*': return single(token, TokenKind::Star);
            case '/': return single(token, TokenKind::Slash);
            case '%': return single(token, TokenKind::Percent);
            // `>` is always one token: the parser joins `>` `=` written
            // together into `>=`, so `List<List<T>>` and `a >= b` both lex.
            case '>': return single(token, TokenKind::Greater);
            // pair prefers the longer token, so `:::` lexes as `::` and then `:`.
            case ':': return pair(token, ':', TokenKind::ColonColon, TokenKind::Colon);
            case '=': return pair(token, '=', TokenKind::EqualEqual, TokenKind::Equal);
            case '<': return pair(token, '=', TokenKind::LessEqual, TokenKind::Less);
            case '+': return pair(token, '+', TokenKind::PlusPlus, TokenKind::Plus);
            case '-': return pair(token, '>', TokenKind::Arrow, TokenKind::Minus);
            case '?':
                // `?` and `!` each begin two different two-character tokens; one is tested here
                // and pair handles the other.
                if (peek(1) == '.') return twice(token, TokenKind::QuestionDot);
                return pair(token, '?', TokenKind::QuestionQuestion, TokenKind::Question);
            case '!':
                if (peek(1) == '!') return twice(token, TokenKind::BangBang);
                return pair(token, '=', TokenKind::BangEqual, TokenKind::Bang);
            case '&':
                if (peek(1) == '&') return twice(token, TokenKind::AmpAmp);
                // A lone `&` or `|` is not a token and falls through to the Invalid case below.
                break;
            case '|':
                if (peek(1) == '|') return twice(token, TokenKind::PipePipe);
                break;
            default: break;
        }
        // Anything else becomes one Invalid token, so the parser knows that
        // something stood here and does not report it a second time.
        const SourcePosition at = here();
        const std::size_t start = pos_;
        const char32_t codePoint = advanceCodePoint();
        // A replacement character that took one byte stands for malformed UTF-8, which
        // advanceCodePoint has already reported. A real U+FFFD in the text takes three bytes and
        // is still reported here.
        if (codePoint != 0xFFFD || pos_ - start > 1) {
            std::string shown(text_.substr(start, pos_ - start));
            error(DiagnosticCode::UnexpectedCharacter, at, "unexpected character '" + shown + "'");
        }
        token.kind = TokenKind::Invalid;
        return true;
    }

    // single, twice and pair return true without exception, so the switch can pass their result
    // straight on. They step by bytes, which holds because the characters concerned are ASCII.
    bool single(Token& token, TokenKind kind) noexcept {
        token.kind = kind;
        advance();
        return true;
    }
    bool twice(Token& token, TokenKind kind) noexcept {
        token.kind = kind;
        advance();
        advance();
        return true;
    }
    bool pair(Token& token, char second, TokenKind both, TokenKind one) noexcept {
        return peek(1) == second ? twice(token, both) : single(token, one);
    }

    void scanWord(Token& token) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isIdentifierPart(text_[pos_])) {
            advance();
        }
        const std::string_view word = text_.substr(start, pos_ - start);
        // Only a bare `_` is special; longer words such as `_x` go to keywordKind.
        token.kind = word == "_" ? TokenKind::Underscore : keywordKind(word);
    }

    bool scanEscapedIdentifier(Token& token) {
        const SourcePosition start = here();
        advance();
        const std::size_t wordStart = pos_;
        while (pos_ < text_.size() && isIdentifierPart(text_[pos_])) {
            advance();
        }
        // Digits pass the loop above, so a name like `1a` is read whole and rejected here by its
        // first character. The length test comes first because wordStart may be the end of the
        // text.
        const bool wellFormed = pos_ > wordStart && isIdentifierStart(text_[wordStart]) && peek() == '`';
        if (!wellFormed) {
            error(DiagnosticCode::InvalidEscapedIdentifier, start,
                  "an escaped identifier is a name between backticks, as in `class`");
            // Takes the closing backtick along with the bad name; left in place, it would open
            // another escaped identifier.
            if (peek() == '`') {
                advance();
            }
            return false;
        }
        advance();
        token.kind = TokenKind::Identifier;
        // The flag is added with |= to keep NewlineBefore, which run has already set. The token's
        // range includes both backticks.
        token.flags |= Token::Escaped;
        return true;
    }

    // Digits with single underscores between them, in the given base.
    bool scanDigits(bool hex) {
        bool any = false;
        bool valid = true;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (hex ? isHexDigit(c) : isDigit(c)) {
                any = true;
                advance();
            } else if (c == '_') {
                const char next = peek(1);
                // An underscore needs a digit before and after it: `1_000` passes, while `1__0`
                // and `1_` fail. Scanning goes on after a failure so the whole literal is consumed
                // at once.
                valid = valid && any && (hex ? isHexDigit(next) : isDigit(next));
                advance();
            } else {
                break;
            }
        }
        return any && valid;
    }

    void scanNumber(Token& token) {
        const SourcePosition start = here();
        bool valid = true;
        token.kind = TokenKind::IntegerLiteral;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            advance();
            advance();
            // The hexadecimal branch has no fraction or exponent: in `0x1e5` the `e` is a digit.
            valid = scanDigits(true);
        } else {
            valid = scanDigits(false);
            // The dot belongs to the number only if a digit follows. In `1.x` it is left to become
            // a Dot token.
            if (peek() == '.' && isDigit(peek(1))) {
                token.kind = TokenKind::DoubleLiteral;
                advance();
                // scanDigits is the left operand so that it consumes the digits even when the part
                // before was already invalid.
                valid = scanDigits(false) && valid;
            }
            if (peek() == 'e' || peek() == 'E') {
                token.kind = TokenKind::DoubleLiteral;
                advance();
                if (peek() == '+' || peek() == '-') {
                    advance();
                }
                valid = scanDigits(false) && valid;
            }
        }
        // The suffix is taken after integers only. In `1.5L` the `L` stays and makes the literal
        // malformed below.
        if (peek() == 'L' && token.kind == TokenKind::IntegerLiteral) {
            token.kind = TokenKind::LongLiteral;
            advance();
        }
        // Letters or digits glued to the number are swallowed, so `12ab` gives one malformed token
        // and one error instead of a number followed by a name.
        if (pos_ < text_.size() && isIdentifierPart(text_[pos_])) {
            valid = false;
            while (pos_ < text_.size() && isIdentifierPart(text_[pos_])) {
                advance();
            }
        }
        if (!valid) {
            token.flags |= Token::Malformed;
            error(DiagnosticCode::MalformedNumber, start, "malformed number literal");
        }
    }

    // One character of a string or code point literal, escapes included.
    // Returns false at a line break or the end of the text.
    bool scanCharacter() {
        // The line break is not consumed, so skipTrivia meets it next and the following token gets
        // its NewlineBefore flag.
        if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
            return false;
        }
        if (text_[pos_] != '\\') {
            advanceCodePoint();
            return true;
        }
        const SourcePosition at = here();
        advance();
        const char c = peek();
        switch (c) {
            // Simple escapes are only stepped over. Consuming the quote here keeps `\"` from
            // ending the loop in scanString.
            case 'n': case 'r': case 't': case '0': case '\\': case '"': case '\'':
                advance();
                return true;
            case 'u': {
                advance();
                bool valid = peek() == '{';
                if (valid) {
                    advance();
                }
                std::uint32_t value = 0;
                int digits = 0;
                // Up to seven digits are read, one more than allowed, so that an overlong escape
                // fails the check below while value stays under 28 bits and cannot overflow.
                while (valid && isHexDigit(peek()) && digits < 7) {
                    const char h = peek();
                    // Setting bit 0x20 turns an upper-case letter into lower case: `4A` gives 4,
                    // then 4 * 16 + 10 = 74.
                    value = value * 16 + static_cast<std::uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                    advance();
                }
                valid = valid && digits >= 1 && digits <= 6 && peek() == '}' && value <= 0x10FFFF &&
                        (value < 0xD800 || value > 0xDFFF);
                if (peek() == '}') {
                    advance();
                }
                if (!valid) {
                    error(DiagnosticCode::InvalidEscape, at,
                          "a Unicode escape is \\u{ and 1 to 6 hexadecimal digits of a scalar value, then }");
                }
                // A bad escape still counts as one character, so the caller carries on to the
                // closing quote.
                return true;
            }
            default:
                // A backslash right before a line break or the end reports nothing here; the next
                // call returns false there and the caller reports the unterminated literal.
                if (pos_ < text_.size() && c != '\n' && c != '\r') {
                    const std::size_t start = pos_;
                    advanceCodePoint();
                    error(DiagnosticCode::InvalidEscape, at,
                          "invalid escape sequence '\\" + std::string(text_.substr(start, pos_ - start)) + "'");
                }
                return true;
        }
    }

    void scanString(Token& token) {
        const SourcePosition start = here();
        token.kind = TokenKind::StringLiteral;
        advance();
        // At the end of the text peek gives '\0', which is not a quote, so scanCharacter gets to
        // see the end and stops the loop.
        while (peek() != '"') {
            if (!scanCharacter()) {
                error(DiagnosticCode::UnterminatedString, start, "unterminated string literal");
                return;
            }
        }
        advance();
    }

    void scanCodePoint(Token& token) {
        const SourcePosition start = here();
        token.kind = TokenKind::CodePointLiteral;
        advance();
        int count = 0;
        while (peek() != '\'') {
            if (!scanCharacter()) {
                error(DiagnosticCode::InvalidCodePointLiteral, start, "unterminated code point literal");
                return;
            }
            ++count;
        }
        advance();
        // Counts code points, with an escape as one: `''` has 0 and `'ab'` has 2, and both are
        // reported. An unterminated literal has returned above, so it gets no second error.
        if (count != 1) {
            error(DiagnosticCode::InvalidCodePointLiteral, start,
                  "a code point literal holds exactly one character");
        }
    }

    const SourceFile& file_;
    // A view into the text owned by file_, not a copy.
    std::string_view text_;
    DiagnosticList& diagnostics_;
    std::size_t pos_ = 0;
    // Never exceeds pos_, since no code point has more UTF-16 units than UTF-8 bytes. The size
    // limit in SourceFile therefore keeps both within 32 bits.
    std::uint32_t utf16_ = 0;
    std::uint32_t line_ = 1;
    // Value of utf16_ at the start of the current line; column subtracts it.
    std::uint32_t lineStartUtf16_ = 0;
};

}  // namespace

std::vector<Token> tokenize(const SourceFile& file, DiagnosticList& diagnostics) {
    return Lexer(file, diagnostics).run();
}

}  // namespace vesk::compiler
