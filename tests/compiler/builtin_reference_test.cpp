/*
 * Tests the generated section of a reference document: finding the text between two marker lines,
 * replacing it, and the list of built-in members that is written there. Where a document has no
 * single well-formed section, both functions give nullopt instead of a partly replaced text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "compiler/driver/builtin_reference.hpp"

namespace {

using namespace vesk::compiler::reference;

// The inside text must end with a newline of its own, or be empty, so that the end marker stands
// alone on its line.
std::string document(std::string_view inside) {
    return "# Reference\n" + std::string(sectionBegin) + "\n" + std::string(inside) + std::string(sectionEnd) +
           "\nafter\n";
}

TEST(CompilerBuiltinReference, ReplacesOnlyTheTextBetweenTheMarkers) {
    const std::string before = document("old\nlines\n");
    EXPECT_EQ(generatedSection(before), std::optional<std::string_view>("old\nlines\n"));
    EXPECT_EQ(withGeneratedSection(before, "new\n"), document("new\n"));
    EXPECT_EQ(withGeneratedSection(document(""), "new\n"), document("new\n"));
}

TEST(CompilerBuiltinReference, RefusesADocumentWithoutOneWellFormedSection) {
    const std::string begin(sectionBegin);
    const std::string end(sectionEnd);
    // In order: no marker, no end, no begin, the end before the begin, a second begin after a
    // complete section, and a begin marker that shares its line with other text.
    const std::string cases[] = {
        "no markers\n",
        begin + "\nno end\n",
        "no begin\n" + end + "\n",
        end + "\nreversed\n" + begin + "\n",
        document("x\n") + begin + "\n",
        "text " + begin + "\nnot alone on its line\n" + end + "\n",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(generatedSection(text), std::nullopt) << text;
        EXPECT_EQ(withGeneratedSection(text, "new\n"), std::nullopt) << text;
    }
}

TEST(CompilerBuiltinReference, ListsMembersWithTheirParameterNames) {
    const std::string section = builtinMembersSection(vesk::abi::BuiltinContracts::instance());
    // Most entries end with a newline right after the signature, so a description added to such a
    // member would break the match.
    const std::string_view expected[] = {
        "- `fun sliceCodePoints(start: Integer, end: Integer): String`\n",
        "- `fun put(key: K, value: V)`\n",
        "- `fun get(key: K): V?`\n",
        "- `Array<T>.filled(size: Integer, value: T): Array<T>`\n",
        "- `let isBlank: Boolean`: Reports whether the string is empty or contains only Unicode whitespace.\n",
        "- `var first: A`\n",
        "- `fun annotation<A>(): A?`\n",
        "**`Pair<A, B>`** — Pair with first and second values. Made by `Pair<A, B>(first: A, second: B)`.\n",
    };
    for (const std::string_view line : expected) {
        EXPECT_NE(section.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(section.find("__JarBindingToken"), std::string::npos);
    EXPECT_EQ(section.find("Vesk List method"), std::string::npos);
}

}  // namespace
