/*
 * Feeds short source texts through tokenize and checks the token kinds, positions and diagnostics
 * that come back. Lexed keeps a text, its diagnostics and its tokens together; lex fills it, and
 * kindsOf reduces it to a list of kinds for texts that should lex without error. A parameterized
 * table covers malformed input, one text per row, and looks at the first diagnostic's code and
 * position. The other tests pin down token boundaries, line and column counting, comments, the
 * byte order mark and recovery after an error.
 */
#include "compiler/syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vesk::compiler {
namespace {

// The file is held apart so that diagnostics, which point at it, stay valid when a result is moved.
struct Lexed {
    // Declared first and so destroyed last, after the diagnostics that point at it.
    std::unique_ptr<SourceFile> file;
    DiagnosticList diagnostics;
    std::vector<Token> tokens;
};

Lexed lex(std::string text) {
    Lexed lexed{std::make_unique<SourceFile>("lex.vesk", std::move(text)), {}, {}};
    lexed.tokens = tokenize(*lexed.file, lexed.diagnostics);
    return lexed;
}

std::vector<TokenKind> kindsOf(const std::string& text) {
    const Lexed lexed = lex(text);
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(lexed.diagnostics.empty()) << text;
    std::vector<TokenKind> kinds;
    for (const Token& t : lexed.tokens) {
        kinds.push_back(t.kind);
    }
    return kinds;
}

using K = TokenKind;

// `>=` arrives as Greater then Equal, and the `>>` of `List<List<T>>` as two Greater tokens, one
// to close each argument list.
TEST(LexerTest, OperatorsTakeTheLongestSpellingExceptGreater) {
    EXPECT_EQ(kindsOf("a?.b ?? c!! != d == e <= f >= g ++ h -> i :: j"),
              (std::vector<K>{K::Identifier, K::QuestionDot, K::Identifier, K::QuestionQuestion, K::Identifier,
                              K::BangBang, K::BangEqual, K::Identifier, K::EqualEqual, K::Identifier, K::LessEqual,
                              K::Identifier, K::Greater, K::Equal, K::Identifier, K::PlusPlus, K::Identifier,
                              K::Arrow, K::Identifier, K::ColonColon, K::Identifier, K::EndOfFile}));
    EXPECT_EQ(kindsOf("List<List<T>>"), (std::vector<K>{K::Identifier, K::Less, K::Identifier, K::Less,
                                                         K::Identifier, K::Greater, K::Greater, K::EndOfFile}));
    EXPECT_EQ(kindsOf("&& || ! ? : ; @ _ % / * - +"),
              (std::vector<K>{K::AmpAmp, K::PipePipe, K::Bang, K::Question, K::Colon, K::Semicolon, K::At,
                              K::Underscore, K::Percent, K::Slash, K::Star, K::Minus, K::Plus, K::EndOfFile}));
}

TEST(LexerTest, KeywordsAreReservedButContextualWordsAndBacktickNamesAreIdentifiers) {
    EXPECT_EQ(kindsOf("fun get set as class `class` _x"),
              (std::vector<K>{K::KwFun, K::Identifier, K::Identifier, K::Identifier, K::KwClass, K::Identifier,
                              K::Identifier, K::EndOfFile}));
    const Lexed lexed = lex("`yield`");
    // The kind is the same as for a plain identifier, so this flag is what records the backticks.
    EXPECT_TRUE(lexed.tokens[0].escaped());
}

// `2e10` is a double without a dot, and in `1.toString` the number ends before the dot because a
// name follows it.
TEST(LexerTest, NumberKinds) {
    EXPECT_EQ(kindsOf("1 1_000 0xFF_FF 10L 1.5 2e10 1.0e-3 1.toString"),
              (std::vector<K>{K::IntegerLiteral, K::IntegerLiteral, K::IntegerLiteral, K::LongLiteral,
                              K::DoubleLiteral, K::DoubleLiteral, K::DoubleLiteral, K::IntegerLiteral, K::Dot,
                              K::Identifier, K::EndOfFile}));
}

TEST(LexerTest, PositionsCountUtf16CodeUnitsAndLines) {
    // Two CJK characters are 6 bytes and 2 UTF-16 units; U+1F600 is 4 bytes
    // and 2 units (a surrogate pair).
    const Lexed lexed = lex("\"中文\" x\r\n  '\U0001F600' y\rz");
    ASSERT_TRUE(lexed.diagnostics.empty());
    const Token& x = lexed.tokens[1];
    // Before x come a quote, the two characters, a quote and a blank: 1 + 6 + 1 + 1 = 9 bytes, but
    // 1 + 2 + 1 + 1 = 5 UTF-16 units. Columns start at 1, hence 6.
    EXPECT_EQ(x.byteStart, 9u);
    EXPECT_EQ(x.utf16Start, 5u);
    EXPECT_EQ(x.line, 1u);
    EXPECT_EQ(x.column, 6u);
    const Token& codePoint = lexed.tokens[2];
    EXPECT_EQ(codePoint.line, 2u);
    EXPECT_EQ(codePoint.column, 3u);
    EXPECT_EQ(codePoint.utf16End - codePoint.utf16Start, 4u);
    const Token& y = lexed.tokens[3];
    EXPECT_EQ(y.column, 8u);
    EXPECT_EQ(y.utf16Start, 15u);
    const Token& z = lexed.tokens[4];
    EXPECT_EQ(z.line, 3u);
    EXPECT_EQ(z.column, 1u);
    EXPECT_TRUE(z.newlineBefore());
    EXPECT_FALSE(y.newlineBefore());
}

TEST(LexerTest, CommentsNestAndCarryLineBreaks) {
    const Lexed lexed = lex("a /* one /* two */ still\n comment */ b // end\nc /**/ d");
    ASSERT_TRUE(lexed.diagnostics.empty());
    ASSERT_EQ(lexed.tokens.size(), 5u);
    EXPECT_TRUE(lexed.tokens[1].newlineBefore());
    EXPECT_TRUE(lexed.tokens[2].newlineBefore());
    EXPECT_FALSE(lexed.tokens[3].newlineBefore());
}

TEST(LexerTest, ByteOrderMarkIsSkipped) {
    // A hex escape runs on while hex digits follow, so `package` can stand directly after it only
    // because `p` is not one.
    const Lexed lexed = lex("\xEF\xBB\xBFpackage");
    ASSERT_TRUE(lexed.diagnostics.empty());
    EXPECT_EQ(lexed.tokens[0].kind, K::KwPackage);
    EXPECT_EQ(lexed.tokens[0].utf16Start, 0u);
    EXPECT_EQ(lexed.tokens[0].column, 1u);
}

struct LexicalErrorCase {
    const char* text;
    DiagnosticCode code;
    std::uint32_t line;
    std::uint32_t column;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LexicalErrorCase.
void PrintTo(const LexicalErrorCase& c, std::ostream* out) { *out << codeText(c.code) << " " << c.text; }

class LexicalErrorTest : public ::testing::TestWithParam<LexicalErrorCase> {};

TEST_P(LexicalErrorTest, ReportsCodeAndPosition) {
    const LexicalErrorCase& c = GetParam();
    const Lexed lexed = lex(c.text);
    ASSERT_FALSE(lexed.diagnostics.empty()) << c.text;
    // Later diagnostics are not compared, so a row may cause more than one.
    const Diagnostic& d = lexed.diagnostics.all().front();
    EXPECT_EQ(d.code, c.code) << c.text << ": " << d.message;
    EXPECT_EQ(d.position.line, c.line) << c.text;
    EXPECT_EQ(d.position.column, c.column) << c.text;
    EXPECT_EQ(lexed.tokens.back().kind, K::EndOfFile);
}

// Positions show where an error is anchored: an open string, comment or number at its start, but
// `\q` in `"a\qb"` at its backslash, column 3. The byte rows hold a broken sequence, an encoded
// surrogate and two overlong forms.
INSTANTIATE_TEST_SUITE_P(
    Table, LexicalErrorTest,
    ::testing::Values(LexicalErrorCase{"a # b", DiagnosticCode::UnexpectedCharacter, 1, 3},
                      LexicalErrorCase{"x\n  \xC3\x28", DiagnosticCode::InvalidUtf8, 2, 3},
                      LexicalErrorCase{"\"\xED\xA0\x80\"", DiagnosticCode::InvalidUtf8, 1, 2},
                      LexicalErrorCase{"\"\xC0\xAF\"", DiagnosticCode::InvalidUtf8, 1, 2},
                      LexicalErrorCase{"\"\xE0\x80\xAF\"", DiagnosticCode::InvalidUtf8, 1, 2},
                      LexicalErrorCase{"let s = \"open\nx", DiagnosticCode::UnterminatedString, 1, 9},
                      LexicalErrorCase{"\"a\\qb\"", DiagnosticCode::InvalidEscape, 1, 3},
                      LexicalErrorCase{"\"\\u{D800}\"", DiagnosticCode::InvalidEscape, 1, 2},
                      LexicalErrorCase{"\"\\u{110000}\"", DiagnosticCode::InvalidEscape, 1, 2},
                      LexicalErrorCase{"\"\\u41\"", DiagnosticCode::InvalidEscape, 1, 2},
                      LexicalErrorCase{"a /* /* */", DiagnosticCode::UnterminatedComment, 1, 3},
                      LexicalErrorCase{"''", DiagnosticCode::InvalidCodePointLiteral, 1, 1},
                      LexicalErrorCase{"'ab'", DiagnosticCode::InvalidCodePointLiteral, 1, 1},
                      LexicalErrorCase{"'a", DiagnosticCode::InvalidCodePointLiteral, 1, 1},
                      LexicalErrorCase{"1__0", DiagnosticCode::MalformedNumber, 1, 1},
                      LexicalErrorCase{"10_", DiagnosticCode::MalformedNumber, 1, 1},
                      LexicalErrorCase{"0x", DiagnosticCode::MalformedNumber, 1, 1},
                      LexicalErrorCase{"12abc", DiagnosticCode::MalformedNumber, 1, 1},
                      LexicalErrorCase{"1e", DiagnosticCode::MalformedNumber, 1, 1},
                      LexicalErrorCase{"` x`", DiagnosticCode::InvalidEscapedIdentifier, 1, 1},
                      LexicalErrorCase{"`x", DiagnosticCode::InvalidEscapedIdentifier, 1, 1}),
    [](const ::testing::TestParamInfo<LexicalErrorCase>& info) {
        // The index keeps test names unique, since several rows share a code.
        return std::string(name(info.param.code)) + "_" + std::to_string(info.index);
    });

TEST(LexerTest, LexingGoesOnAfterAnErrorAndMarksTheCharacter) {
    // Each bad character yields one diagnostic and one Invalid token in its place.
    const Lexed lexed = lex("a # b $ c");
    EXPECT_EQ(lexed.diagnostics.size(), 2u);
    std::vector<K> kinds;
    for (const Token& t : lexed.tokens) {
        kinds.push_back(t.kind);
    }
    EXPECT_EQ(kinds, (std::vector<K>{K::Identifier, K::Invalid, K::Identifier, K::Invalid, K::Identifier,
                                      K::EndOfFile}));
}

}  // namespace
}  // namespace vesk::compiler
