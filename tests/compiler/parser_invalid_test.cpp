/*
 * Checks what the parser reports for broken source and how it carries on afterwards. A table of
 * snippets goes through parseText, and the code, line and column of the first diagnostic are
 * compared. The recovery tests then look at whole diagnostic lists and at the tree: separate
 * errors are reported separately, deep nesting ends in a diagnostic, the number of errors is
 * capped, and a half-typed file still gives a File root.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "syntax_test_support.hpp"

namespace vesk::compiler {
namespace {

using testing::parseText;

// Invalid snippets with the first diagnostic each must produce.
struct InvalidCase {
    const char* text;
    DiagnosticCode code;
    // Line and column count from 1, so an error on the first character of the text stands at 1, 1.
    std::uint32_t line;
    std::uint32_t column;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of InvalidCase; without it a failing case would be shown as raw bytes.
void PrintTo(const InvalidCase& c, std::ostream* out) { *out << codeText(c.code) << " " << c.text; }

class InvalidSnippetTest : public ::testing::TestWithParam<InvalidCase> {};

// Looks at the first diagnostic alone, so a row says nothing about follow-up errors its snippet
// may cause.
TEST_P(InvalidSnippetTest, ReportsTheExpectedDiagnostic) {
    const InvalidCase& c = GetParam();
    const testing::Parsed parsed = parseText(c.text);
    // Stops the case when nothing was reported, because front() needs a non-empty list.
    ASSERT_FALSE(parsed.diagnostics.empty()) << c.text;
    const Diagnostic& d = parsed.diagnostics.all().front();
    EXPECT_EQ(codeText(d.code), codeText(c.code)) << c.text << "\n" << render(d);
    EXPECT_EQ(d.position.line, c.line) << c.text << "\n" << render(d);
    EXPECT_EQ(d.position.column, c.column) << c.text << "\n" << render(d);
}

using C = DiagnosticCode;

// A position names the offending token if that stands on the same line: in `fun f() { let x = [1,
// 2 }` the `}` is at column 25. If the line ends first, it is the column just past the last
// character: four spaces and `g(a, b` fill ten columns, hence 11. A bad assignment points at its
// `=`, a chained comparison at the second operator, and a negative number out of range at its
// minus sign.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidSnippetTest,
    ::testing::Values(
        // A missing closing token is reported where the line ends.
        InvalidCase{"fun f() {\n    g(a, b\n}\n", C::ExpectedToken, 2, 11},
        // A '{' the file never closes is reported at itself, not at the end of the file.
        InvalidCase{"fun f() {\n    if x {\n        g()\n    }\n\nfun h() {\n}\n", C::ExpectedToken, 1, 9},
        InvalidCase{"fun f() {\n    g({ x -> x\n", C::ExpectedToken, 2, 7},
        InvalidCase{"fun f() {\n    if x { } else\n}\n", C::ExpectedToken, 2, 18},
        InvalidCase{"fun f(a: Integer {\n}\n", C::ExpectedToken, 1, 18},
        InvalidCase{"fun f() { let x = [1, 2 }\n", C::ExpectedToken, 1, 25},
        InvalidCase{"fun f() { try { } }\n", C::ExpectedToken, 1, 19},
        InvalidCase{"fun f() { let x: Integer }\n", C::ExpectedToken, 1, 26},
        InvalidCase{"class C { property p: Integer get { } }\n", C::ExpectedToken, 1, 31},
        InvalidCase{"fun f() { let x = }\n", C::ExpectedExpression, 1, 19},
        InvalidCase{"fun f() {\n    a = b +\n}\n", C::ExpectedExpression, 2, 12},
        InvalidCase{"fun f() { else { } }\n", C::ExpectedExpression, 1, 11},
        InvalidCase{"fun f() {\n    && b\n}\n", C::ExpectedExpression, 2, 5},
        InvalidCase{"fun f(a: 1) { }\n", C::ExpectedType, 1, 10},
        InvalidCase{"fun f(): List<> { }\n", C::ExpectedType, 1, 15},
        InvalidCase{"let x = 1\n", C::ExpectedToken, 1, 7},  // a constant writes its type
        InvalidCase{"constructor() {\n}\n", C::ExpectedDeclaration, 1, 1},
        InvalidCase{"package p\n\nx + 1\n", C::ExpectedDeclaration, 3, 1},
        InvalidCase{"}\n", C::ExpectedDeclaration, 1, 1},
        InvalidCase{"fun f() { a b }\n", C::ExpectedStatementEnd, 1, 13},
        InvalidCase{"import a.b c\n", C::ExpectedStatementEnd, 1, 12},
        InvalidCase{"fun f() { let x = a < b < c }\n", C::ChainedComparison, 1, 25},
        InvalidCase{"fun f() { a == b != c }\n", C::ChainedComparison, 1, 18},
        // `>` and `=` make `>=` only when written together
        InvalidCase{"fun f() { let x = a > = b }\n", C::ExpectedExpression, 1, 23},
        InvalidCase{"fun f() { f() = 1 }\n", C::InvalidAssignmentTarget, 1, 15},
        InvalidCase{"fun f() { a?.b = 1 }\n", C::InvalidAssignmentTarget, 1, 16},
        InvalidCase{"fun f() { let x = switch y { case + { } } }\n", C::ExpectedPattern, 1, 35},
        InvalidCase{"fun f() { g(2147483648) }\n", C::NumberOutOfRange, 1, 13},
        InvalidCase{"fun f() { g(-2147483649) }\n", C::NumberOutOfRange, 1, 13},
        InvalidCase{"fun f() { g(9223372036854775808L) }\n", C::NumberOutOfRange, 1, 13},
        InvalidCase{"fun f() { g(1e999) }\n", C::NumberOutOfRange, 1, 13},
        InvalidCase{"fun (a: Integer) { }\n", C::ExpectedName, 1, 5},
        InvalidCase{"fun f() { a.1 }\n", C::ExpectedName, 1, 13},
        InvalidCase{"fun f() { for 1 in x { } }\n", C::ExpectedName, 1, 15},
        InvalidCase{"public private fun f() { }\n", C::InvalidModifier, 1, 8},
        InvalidCase{"override override fun f() { }\n", C::InvalidModifier, 1, 10},
        InvalidCase{"internal public fun f() { }\n", C::InvalidModifier, 1, 10},
        InvalidCase{"fun f() { g(a: 1, 2) }\n", C::PositionalAfterNamed, 1, 19},
        InvalidCase{"class C {\n    import x\n}\n", C::ExpectedMember, 2, 5},
        InvalidCase{"interface I { let x: Integer }\n", C::ExpectedMember, 1, 15},
        InvalidCase{"class C { class D { } }\n", C::ExpectedMember, 1, 11},
        InvalidCase{"fun f() { let x = switch y { } }\n", C::SwitchWithoutCase, 1, 30},
        InvalidCase{"class C { property p: Integer { set(v) { } } }\n", C::InvalidAccessor, 1, 44},
        InvalidCase{"class C { property p: Integer { fetch { } } }\n", C::InvalidAccessor, 1, 33},
        InvalidCase{"fun f() { let s = \"a\\qb\" }\n", C::InvalidEscape, 1, 21},
        InvalidCase{"enum E { A B }\n", C::ExpectedToken, 1, 12},
        InvalidCase{"interface I { property p: Integer { get { return 1 } } }\n", C::ExpectedMember, 1, 15},
        InvalidCase{"fun f() { let g = { a = 1 -> a } }\n", C::ExpectedStatementEnd, 1, 27}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) {
        // Several rows share a code and GoogleTest demands unique names, so the row index is
        // appended. The names may hold only letters, digits and underscores.
        return std::string(name(info.param.code)) + "_" + std::to_string(info.index);
    });

TEST(ParserRecoveryTest, ReportsIndependentErrorsOfOneFile) {
    const testing::Parsed parsed = parseText(
        "package p\n"
        "fun f() {\n"
        "    let x = (1 + )\n"      // expected an expression
        "    let y = 2 3\n"         // expected a line break
        "    g(a: 1, 2)\n"          // positional after named
        "}\n"
        "class C {\n"
        "    junk\n"                // expected a member
        "    let a: = 3\n"          // expected a type
        "    fun ok() { }\n"
        "}\n"
        "fun h() { a < b < c }\n");  // chained comparison
    std::vector<std::pair<std::string, std::uint32_t>> found;
    for (const Diagnostic& d : parsed.diagnostics.all()) {
        found.emplace_back(codeText(d.code), d.position.line);
    }
    // Comparing the whole list asks for the errors in source order and also rules out follow-up
    // errors. Lines count from `package p` as 1, which puts `junk` on 8 and the chained comparison
    // on 12.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::uint32_t>>{{"VESK-COMPILE-EXPECTED-EXPRESSION", 3},
                                                                          {"VESK-COMPILE-EXPECTED-STATEMENT-END", 4},
                                                                          {"VESK-COMPILE-POSITIONAL-AFTER-NAMED", 5},
                                                                          {"VESK-COMPILE-EXPECTED-MEMBER", 8},
                                                                          {"VESK-COMPILE-EXPECTED-TYPE", 9},
                                                                          {"VESK-COMPILE-CHAINED-COMPARISON", 12}}));
    // The declarations after the errors are still in the tree.
    const std::string dump = parsed.tree->dump();
    // `ok` follows two bad members of the same class and `h` follows the class itself, so this
    // covers recovery among members and between declarations.
    EXPECT_NE(dump.find("FunctionDecl 'ok'"), std::string::npos);
    EXPECT_NE(dump.find("FunctionDecl 'h'"), std::string::npos);
}

TEST(ParserRecoveryTest, AnUnexpectedCharacterIsReportedOnce) {
    const testing::Parsed parsed = parseText("fun f() {\n    let s = a ++ $\n    let t = #\n}\n");
    // The `$` and the `#` each leave a place without an expression, yet no second error may be
    // added for that gap.
    ASSERT_EQ(parsed.diagnostics.size(), 2u);
    EXPECT_EQ(parsed.diagnostics.all()[0].code, DiagnosticCode::UnexpectedCharacter);
    EXPECT_EQ(parsed.diagnostics.all()[0].position.column, 18u);
    EXPECT_EQ(parsed.diagnostics.all()[1].code, DiagnosticCode::UnexpectedCharacter);
    EXPECT_EQ(parsed.diagnostics.all()[1].position.line, 3u);
}

TEST(ParserRecoveryTest, DeepNestingIsReportedNotOverflowed) {
    // Each `(` opens another expression inside the last, and none is closed; still the one
    // diagnostic has to be the limit itself, with no missing `)` reported on top.
    const testing::Parsed parsed = parseText("fun f() { let x = " + std::string(100000, '(') + " }");
    ASSERT_EQ(parsed.diagnostics.size(), 1u);
    EXPECT_EQ(parsed.diagnostics.all().front().code, DiagnosticCode::NestingTooDeep);
    const testing::Parsed lambdas = parseText("fun f() { " + std::string(50000, '{') + " }");
    ASSERT_FALSE(lambdas.diagnostics.empty());
    EXPECT_EQ(lambdas.diagnostics.all().front().code, DiagnosticCode::NestingTooDeep);
}

// Chains the parser builds in loops are as deep to every later walk of the tree: past the limit
// they are refused like nesting; below it they parse. A chain of one operator is not nesting: it
// parses at any length, but operators taking turns still nest.
TEST(ParserRecoveryTest, LongChainsAreRefusedPastTheLimit) {
    const auto repeat = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    // Here the operator repeats at one level, so 100000 links must pass. The last piece has
    // parentheses inside its operand, which nest only as deep as that one operand.
    for (const std::string_view piece : {" && b", " || b", " + b", " ++ b", " * b", " + (b * c + d)"}) {
        const testing::Parsed flat = parseText("fun f() {\n    a" + repeat(piece, 100000) + "\n}\n");
        EXPECT_TRUE(flat.diagnostics.empty()) << piece;
    }
    // The operands of a long chain stand a segment deep: a deep one meets the limit sooner.
    const std::string deep = "b" + repeat(".trim()", 250);
    // Each `.trim()` puts a Member and a Call around what came before, so 250 of them make a tree
    // about 500 nodes deep, which still fits behind one `+`. Behind 101 `+` signs it no longer
    // does.
    EXPECT_TRUE(parseText("fun f() {\n    a + " + deep + "\n}\n").diagnostics.empty());
    const testing::Parsed deepOperand = parseText("fun f() {\n    a" + repeat(" + b", 100) + " + " + deep + "\n}\n");
    ASSERT_EQ(deepOperand.diagnostics.size(), 1u);
    EXPECT_EQ(deepOperand.diagnostics.all().front().code, DiagnosticCode::NestingTooDeep);
    for (const std::string_view piece : {".trim()", " + b - b", " ?? b", "[0]", " else if b {\n}"}) {
        // An `else if` can only continue an `if`, so that chain needs its own head.
        const std::string head = piece.starts_with(" else") ? "if a {\n}" : "a";
        const testing::Parsed deep = parseText("fun f() {\n    " + head + repeat(piece, 100000) + "\n}\n");
        ASSERT_EQ(deep.diagnostics.size(), 1u) << piece;
        EXPECT_EQ(deep.diagnostics.all().front().code, DiagnosticCode::NestingTooDeep) << piece;
        const testing::Parsed fine = parseText("fun f() {\n    " + head + repeat(piece, 200) + "\n}\n");
        EXPECT_TRUE(fine.diagnostics.empty()) << piece;
    }
}

TEST(ParserRecoveryTest, ErrorCountIsCapped) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text += "fun f() { a b }\n";
    }
    const testing::Parsed parsed = parseText(text);
    // The 500 bad lines have to exceed the limit for the cap to show. The extra entry is the
    // closing TooManyErrors, which comes after the last error kept.
    EXPECT_EQ(parsed.diagnostics.size(), DiagnosticList::limit + 1);
    EXPECT_EQ(parsed.diagnostics.all().back().code, DiagnosticCode::TooManyErrors);
}

TEST(ParserRecoveryTest, ArbitraryBytesNeverCrashTheParser) {
    // Every prefix of a valid module is a plausible half-typed file.
    const std::string text =
        "package p\nclass C<T: A = B> extends D implements E {\n  @A(x: [1, if a { 2 } else { 3 }]) let f: T? = null\n"
        "  property v: T { get { return switch f { case X(let y, _) { yield y } } } set(n) { f = n } }\n"
        "  fun m(a: Function<Void(T)>) { for x, i in xs { try { a(x) } catch e: E { throw e } finally { } } }\n}\n";
    // Starts with the empty text and ends with the complete one, so cuts also fall inside words:
    // length 3 leaves `pac`. Diagnostics are not looked at; what counts is that parsing returns
    // with a File at the root.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const testing::Parsed parsed = parseText(text.substr(0, length));
        EXPECT_EQ(parsed.tree->node(parsed.tree->root()).kind, NodeKind::File);
    }
}

}  // namespace
}  // namespace vesk::compiler
