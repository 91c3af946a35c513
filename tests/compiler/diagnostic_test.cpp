#include "compiler/diagnostics/diagnostic.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vesk::compiler {
namespace {

TEST(DiagnosticTest, CodesNameTheirKind) {
    EXPECT_EQ(codeText(DiagnosticCode::UnexpectedCharacter), "VESK-COMPILE-UNEXPECTED-CHARACTER");
    EXPECT_EQ(codeText(DiagnosticCode::ExpectedToken), "VESK-COMPILE-EXPECTED-TOKEN");
    EXPECT_EQ(codeText(DiagnosticCode::TooManyErrors), "VESK-COMPILE-TOO-MANY-ERRORS");
    EXPECT_EQ(name(DiagnosticCode::ChainedComparison), "ChainedComparison");
}

TEST(DiagnosticTest, EveryCodeIsDistinctAndInTheSystemForm) {
    const std::vector<DiagnosticCode> all{
#define VESK_DIAGNOSTIC_ALL(name, text) DiagnosticCode::name,
        VESK_DIAGNOSTIC_CODES(VESK_DIAGNOSTIC_ALL)
#undef VESK_DIAGNOSTIC_ALL
    };
    const std::regex form("VESK-COMPILE(-[A-Z0-9]+)+");
    std::set<std::string> seen;
    for (const DiagnosticCode code : all) {
        const std::string text = codeText(code);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate " << text;
    }
}

TEST(DiagnosticTest, RendersFileLineColumnTheLineAndACaret) {
    const SourceFile file("modules/ui/x.vesk", "first\n\tlet 中 = x $\nlast");
    // '$' is at byte 19 (line 2 starts at byte 6; a tab, "let ", 3 bytes of 中
    // and " = x " precede it), UTF-16 offset 17, column 12.
    const Diagnostic d{DiagnosticCode::UnexpectedCharacter, {19, 17, 2, 12}, "unexpected character '$'"};
    EXPECT_EQ(render(d, file),
              "modules/ui/x.vesk:2:12: error[VESK-COMPILE-UNEXPECTED-CHARACTER]: unexpected character '$'\n"
              "    \tlet 中 = x $\n"
              "    \t          ^\n");
}

TEST(DiagnosticTest, RendersAtTheEndOfTheLastLine) {
    const SourceFile file("f.vesk", "a(");
    const Diagnostic d{DiagnosticCode::ExpectedToken, {2, 2, 1, 3}, "expected ')'"};
    EXPECT_EQ(render(d, file), "f.vesk:1:3: error[VESK-COMPILE-EXPECTED-TOKEN]: expected ')'\n    a(\n      ^\n");
}

TEST(SourceFileTest, LinesSplitAtEveryLineBreakForm) {
    const SourceFile file("f", "a\r\nb\rc\nd");
    EXPECT_EQ(file.lineCount(), 4u);
    EXPECT_EQ(file.lineText(1), "a");
    EXPECT_EQ(file.lineText(2), "b");
    EXPECT_EQ(file.lineText(3), "c");
    EXPECT_EQ(file.lineText(4), "d");
    EXPECT_EQ(file.lineOf(0), 1u);
    EXPECT_EQ(file.lineOf(3), 2u);
    EXPECT_EQ(file.lineOf(7), 4u);
    EXPECT_EQ(file.lineText(5), "");
}

TEST(DiagnosticListTest, SortsByPositionAndCapsTheCount) {
    DiagnosticList list;
    list.report(DiagnosticCode::ExpectedToken, {10, 10, 2, 1}, "b");
    list.report(DiagnosticCode::InvalidEscape, {3, 3, 1, 4}, "a");
    list.sortByPosition();
    EXPECT_EQ(list.all().front().message, "a");
    for (std::size_t i = 0; i < 2 * DiagnosticList::limit; ++i) {
        list.report(DiagnosticCode::ExpectedToken, {}, "more");
    }
    EXPECT_EQ(list.size(), DiagnosticList::limit + 1);
    EXPECT_EQ(list.all().back().code, DiagnosticCode::TooManyErrors);
}

}  // namespace
}  // namespace vesk::compiler
