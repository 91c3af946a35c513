/*
 * Exercises the compiler's diagnostics text end to end: a position and message go in, and the
 * exact rendered lines come out. Source text is held in a SourceFile, which turns byte offsets
 * into lines; render, excerpt and renderNote quote such a line and put a marker row beneath it,
 * spaced by display width rather than by bytes. The remaining tests cover the pieces around that
 * path: code names, name suggestions, line splitting, and the sorting and capping of a
 * DiagnosticList. Each test builds its own data, so none depends on another having run.
 */
#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/diagnostics/display_width.hpp"
#include "compiler/diagnostics/suggestion.hpp"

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
    // Expanding the code list through this macro keeps one enumerator per entry and drops the
    // text, so a code added to the list is checked here without editing the test.
    const std::vector<DiagnosticCode> all{
#define VESK_DIAGNOSTIC_ALL(name, text) DiagnosticCode::name,
        VESK_DIAGNOSTIC_CODES(VESK_DIAGNOSTIC_ALL)
#undef VESK_DIAGNOSTIC_ALL
    };
    const std::regex form("VESK-COMPILE(-[A-Z0-9]+)+");
    std::set<std::string> seen;
    for (const DiagnosticCode code : all) {
        // Copied into a std::string because std::regex_match has no string_view overload and the
        // set needs to own its keys.
        const std::string text{codeText(code)};
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate " << text;
    }
}

TEST(DiagnosticTest, RendersFileLineColumnTheLineAndACaret) {
    const SourceFile file("modules/ui/x.vesk", "first\n\tlet 中 = x $\nlast");
    // '$' is at byte 19 (line 2 starts at byte 6; a tab, "let ", 3 bytes of 中
    // and " = x " precede it), UTF-16 offset 17, column 12. 中 is two columns wide.
    const Diagnostic d{DiagnosticCode::UnexpectedCharacter, &file, {19, 17, 2, 12}, "unexpected character '$'"};
    // The marker row repeats the tab instead of replacing it with spaces, so the caret lines up
    // whatever the terminal's tab width. After the tab come 11 spaces: 4 for "let ", 2 for 中 and 5
    // for " = x ".
    EXPECT_EQ(render(d),
              "modules/ui/x.vesk:2:12: error[VESK-COMPILE-UNEXPECTED-CHARACTER]: unexpected character '$'\n"
              "    \tlet 中 = x $\n"
              "    \t           ^\n");
}

TEST(DiagnosticTest, RendersAtTheEndOfTheLastLine) {
    const SourceFile file("f.vesk", "a(");
    // Offset 2 equals the length of the text, so the position names no character; the caret must
    // still land one column past the "(".
    const Diagnostic d{DiagnosticCode::ExpectedToken, &file, {2, 2, 1, 3}, "expected ')'"};
    EXPECT_EQ(render(d), "f.vesk:1:3: error[VESK-COMPILE-EXPECTED-TOKEN]: expected ')'\n    a(\n      ^\n");
}

TEST(DisplayWidthTest, WideCharactersTakeTwoColumnsMarksNone) {
    struct Case {
        const char* text;
        std::size_t width;
    };
    // Neither bytes nor code points give these widths: "Straße" is 7 bytes but 6 columns, while
    // the combining accent, the joiner and the variation selector each add nothing to the
    // character before them.
    for (const Case c : {Case{"abc", 3}, Case{"中文", 4}, Case{"ｈ", 2}, Case{"😀", 2}, Case{"e\u0301", 1},
                         Case{"👍\u200D", 2}, Case{"❤\uFE0F", 1}, Case{"Straße", 6}}) {
        EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
    }
}

// Underlines the whole span on the position's line, under wide characters by their width.
TEST(DiagnosticTest, UnderlinesTheSpanByDisplayWidth) {
    struct Case {
        std::string text;
        std::uint32_t at;  // byte of the position
        ByteSpan span;
        const char* marks;
    };
    const std::string wide = "let 中文 = \"😀\" ++ value";
    const std::size_t value = wide.find("value");
    const std::size_t emoji = wide.find("\"");
    // Columns in the wide text, counted from 0: "let " and 中文 fill 0 to 7, " = " ends at 10, the
    // literal takes 11 to 14 and " ++ " 15 to 18. So the value is marked after 19 spaces, and the
    // span from the quote is 24 - 11 = 13 carets long.
    for (const Case& c : {
             Case{wide, static_cast<std::uint32_t>(value), {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value + 5)},
                  "                   ^^^^^"},
             // a span from the string literal to the end: the emoji is two columns
             Case{wide, static_cast<std::uint32_t>(emoji), {static_cast<std::uint32_t>(emoji), static_cast<std::uint32_t>(wide.size())},
                  "           ^^^^^^^^^^^^^"},
             // a span starting on an earlier line starts at the first character of this one
             Case{"a +\n    b", 8, {0, 9}, "    ^"},
             // a span running on to later lines ends with this line
             Case{"f(a,\n  b)", 0, {0, 9}, "^^^^"},
             // an empty span marks the character at the position; past the end, the end
             Case{"abc", 1, {}, " ^"},
             Case{"abc", 3, {}, "   ^"},
         }) {
        const SourceFile file("f.vesk", c.text);
        // The UTF-16 offset is 0 and the column 1 in each case, so the expected marks have to
        // follow from the byte offset, the line and the span.
        const std::string out = excerpt(file, {c.at, 0, file.lineOf(c.at), 1}, c.span, Marker::Primary);
        const std::string marks = out.substr(out.find('\n') + 1);
        EXPECT_EQ(marks, "    " + std::string(c.marks) + "\n") << out;
    }
}

TEST(DiagnosticTest, CutsLongLinesToAWindowAroundTheMark) {
    // The line is 300 + 8 + 300 = 608 ASCII characters with the target at byte 301, so bytes and
    // columns agree and text must be cut on both sides.
    const std::string line = std::string(300, 'x') + " target " + std::string(300, 'y');
    const SourceFile file("f.vesk", line);
    const auto at = static_cast<std::uint32_t>(line.find("target"));
    const std::string out = excerpt(file, {at, at, 1, at + 1}, {at, at + 6}, Marker::Primary);
    // Skips the four-space indent and stops before the line break, leaving the window plus its two
    // three-dot ellipses, hence the 6 added to excerptColumns below.
    const std::string quoted = out.substr(4, out.find('\n') - 4);
    const std::string marks = out.substr(out.find('\n') + 1);
    EXPECT_TRUE(quoted.starts_with("...") && quoted.ends_with("...")) << quoted;
    EXPECT_EQ(quoted.size(), excerptColumns + 6);
    // The marker row still has its four-space indent while the quoted text has lost it, so 4 is
    // added to compare the two.
    EXPECT_EQ(marks.find('^'), quoted.find("target") + 4);
    EXPECT_EQ(marks.substr(marks.find('^')), "^^^^^^\n");
}

TEST(DiagnosticTest, NotesMarkTheirPlaceWithDashes) {
    const SourceFile file("f.vesk", "fun m(x: Integer) {\n}\n");
    EXPECT_EQ(renderNote({4, 4, 1, 5}, "the parent method", file, {4, 5}),
              "f.vesk:1:5: note: the parent method\n    fun m(x: Integer) {\n        -\n");
}

TEST(SuggestionTest, OffersTheClosestNameWithinAFewEdits) {
    const std::vector<std::string> known{"value", "values", "count", "printLine", "isEmpty", "size"};
    struct Case {
        const char* name;
        const char* closest;  // "" for none
    };
    // The accepted distance is not a flat count: "prntLin" lacks two letters of "printLine" and is
    // matched, yet "sz" lacks two letters of "size" and gets no suggestion. "valu" must also
    // prefer "value" at one edit over "values" at two.
    for (const Case c : {Case{"valu", "value"}, Case{"vaule", "value"}, Case{"Count", "count"},
                         Case{"printline", "printLine"}, Case{"prntLin", "printLine"}, Case{"isEmpyt", "isEmpty"},
                         Case{"sz", ""}, Case{"total", ""}, Case{"x", ""}}) {
        const auto found = closestName(c.name, known);
        EXPECT_EQ(found.value_or(""), c.closest) << c.name;
    }
    EXPECT_EQ(didYouMean("valu", known), "; did you mean 'value'?");
    EXPECT_EQ(didYouMean("zzz", known), "");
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
    // A line number past the last one yields empty text rather than a failure.
    EXPECT_EQ(file.lineText(5), "");
}

TEST(DiagnosticListTest, SortsByPositionAndCapsTheCount) {
    const SourceFile file("f.vesk", "");
    DiagnosticList list;
    list.report({DiagnosticCode::ExpectedToken, &file, {10, 10, 2, 1}, "b"});
    list.report({DiagnosticCode::InvalidEscape, &file, {3, 3, 1, 4}, "a"});
    list.sortByPosition();
    EXPECT_EQ(list.all().front().message, "a");
    // Two entries are already present, so the loop runs well beyond the cap. The list must stop at
    // the limit plus one closing TooManyErrors entry, which is not repeated for later reports.
    for (std::size_t i = 0; i < 2 * DiagnosticList::limit; ++i) {
        list.report({DiagnosticCode::ExpectedToken, &file, {}, "more"});
    }
    EXPECT_EQ(list.size(), DiagnosticList::limit + 1);
    EXPECT_EQ(list.all().back().code, DiagnosticCode::TooManyErrors);
}

}  // namespace
}  // namespace vesk::compiler
