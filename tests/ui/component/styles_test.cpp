/*
 * Feeds rules written with -fx- properties and -vesk- colour variables to resolveStyle and
 * compares the resulting Qt stylesheet as exact text. The bundled sheets and the expansion of
 * their imports are checked first. A declaration ends in one of three ways: as Qt text in
 * styleSheet, as an entry in inCode, or in neither. Rule order, indentation and line ends are part
 * of the expected strings, so a change of output format breaks these tests even where Qt would
 * draw the same.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/failure.hpp"
#include "ui/component/style_resolver.hpp"
#include "ui/component/style_resources.hpp"

namespace vesk::ui::component {
namespace {

TEST(StyleResources, ComponentsImportsTheOtherTwoAndOnlyResourcesAreRead) {
    const std::string components = stylesheetResource(COMPONENTS_STYLESHEET);
    EXPECT_TRUE(components.starts_with("@import \"inputs.css\";\n@import \"data.css\";\n"));
    const std::string expanded = expandedStylesheet(COMPONENTS_STYLESHEET);
    EXPECT_NE(expanded.find(stylesheetResource("inputs.css")), std::string::npos);
    EXPECT_NE(expanded.find(stylesheetResource("data.css")), std::string::npos);
    EXPECT_EQ(expanded.find("@import"), std::string::npos);
    // A resource is found by its exact bare name. Relative and absolute paths, a directory prefix,
    // an unknown name and the empty name are all refused, and the message ends with the name as it
    // was given.
    for (const char* name : {"../component/data.css", "/etc/passwd", "styles/data.css", "missing.css", ""}) {
        try {
            (void)stylesheetResource(name);
            ADD_FAILURE() << name;
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(base::messageOf(e), std::string("Unknown stylesheet resource: ") + name);
        }
    }
}

// -vesk-primary is followed through -vesk-blue to #2563eb, and the bare width 1 becomes 1px and
// brings a solid border style with it. :hover stays a Qt state, while :themed and :invalid turn
// into matches on the pseudoClass property. The cursor goes to inCode under its original selector
// and without the -fx- prefix. Spacing appears in neither result, and the border colour whose
// variable is unknown is dropped without taking the padding beside it along.
TEST(StyleResolver, MapsSelectorsExpandsColoursAndSetsAsideWhatQtCannotDraw) {
    const auto resolved = resolveStyle(
        ".vesk-root:themed .vesk-button:hover { -fx-background-color: -vesk-primary; -fx-border-width: 1; "
        "-fx-spacing: 4; -fx-cursor: hand; }\n"
        ".text-input:invalid { -fx-border-color: -vesk-unknown; -fx-padding: 6 10; }",
        "-vesk-primary: -vesk-blue; -vesk-blue: #2563eb;");
    EXPECT_EQ(resolved.styleSheet,
              "*[styleClass~=\"vesk-root\"][pseudoClass~=\"themed\"] *[styleClass~=\"vesk-button\"]:hover {\n"
              "    background-color: #2563eb;\n"
              "    border-width: 1px;\n"
              "    border-style: solid;\n"
              "}\n"
              "*[styleClass~=\"text-input\"][pseudoClass~=\"invalid\"] {\n"
              "    padding: 6px 10px;\n"
              "}\n");
    EXPECT_EQ(resolved.inCode,
              (std::vector<CodeDeclaration>{{".vesk-root:themed .vesk-button:hover", "cursor", "hand"}}));
}

// Cells, header sections and tabs are not widgets in Qt, so their selectors become item, section
// and tab sub-controls. Seven rules go in and four come out: the ones for empty rows, for the
// header graphic and for a plain label inside a tab leave nothing in the sheet.
TEST(StyleResolver, PartsThatQtDrawsItselfGoToTheirSubControls) {
    const auto resolved = resolveStyle(
        ".vesk-root:themed .table-row-cell:selected { -fx-text-fill: -vesk-text; }\n"
        ".table-view .column-header .label { -fx-text-fill: -vesk-text; }\n"
        ".table-row-cell:empty { -fx-background-color: transparent; }\n"
        ".column-header .graphic { -fx-text-fill: -vesk-text; }\n"
        ".table-view > .column-header-background { -fx-background-color: -vesk-text; }\n"
        ".vesk-tabs .tab:selected .tab-label { -fx-text-fill: -vesk-text; }\n"
        ".vesk-tabs .tab .label { -fx-text-fill: -vesk-text; }",
        "-vesk-text: #111827;");
    EXPECT_EQ(resolved.styleSheet,
              "*[styleClass~=\"vesk-root\"][pseudoClass~=\"themed\"] QTableView::item:selected {\n"
              "    color: #111827;\n"
              "}\n"
              "*[styleClass~=\"table-view\"] QHeaderView::section {\n"
              "    color: #111827;\n"
              "}\n"
              "*[styleClass~=\"table-view\"] > QHeaderView {\n"
              "    background-color: #111827;\n"
              "}\n"
              "*[styleClass~=\"vesk-tabs\"] QTabBar::tab:selected {\n"
              "    color: #111827;\n"
              "}\n");
}

// Qt stylesheets have no variables, so a rule using -vesk-fill is written once with the value of
// .b and again, right after it, with the value of .b.outlined. The hover rule is repeated in the
// same way, although .b.outlined never mentions hover.
TEST(StyleResolver, ARuleIsRepeatedForEachRefinementOfItsVariables) {
    const auto resolved = resolveStyle(
        ".b { -vesk-fill: #111111; -fx-background-color: -vesk-fill; }\n"
        ".b.outlined { -vesk-fill: transparent; }\n"
        ".b:hover { -fx-text-fill: -vesk-fill; }",
        "");
    EXPECT_EQ(resolved.styleSheet,
              "*[styleClass~=\"b\"] {\n    background-color: #111111;\n}\n"
              "*[styleClass~=\"b\"][styleClass~=\"outlined\"] {\n    background-color: transparent;\n}\n"
              "*[styleClass~=\"b\"]:hover {\n    color: #111111;\n}\n"
              "*[styleClass~=\"b\"][styleClass~=\"outlined\"]:hover {\n    color: transparent;\n}\n");
}

// One rule in, the Qt rules out, per mapping that a control's look depends on.
TEST(StyleResolver, TranslatesEachKindOfDeclaration) {
    struct Case {
        const char* name;
        const char* css;
        const char* variables;
        const char* overrides;
        const char* qt;
    };
    // In the size case the padding 4 14 and the border 1 come from an earlier rule with the same
    // selector: 32 - 2 * 4 - 2 * 1 = 22 and 100 - 2 * 14 - 2 * 1 = 70. In the last case the alpha
    // is the final hex pair, 0x73 = 115. Qt reads eight digits with the alpha first, so the colour
    // has to be written out as rgba.
    const Case cases[] = {
        {"an inline colour wins over the sheet's own",
         ".t { -vesk-fill: #111111; -fx-background-color: -vesk-fill; }", "", "-vesk-fill: #222222;",
         "*[styleClass~=\"t\"] {\n    background-color: #222222;\n}\n"},
        {"sizes are of the content: the selector's padding and border come off",
         ".b { -fx-padding: 4 14; -fx-border-width: 1; }\n.b { -fx-min-height: 32px; -fx-max-width: 100; }", "", "",
         "*[styleClass~=\"b\"] {\n    padding: 4px 14px;\n    border-width: 1px;\n    border-style: solid;\n}\n"
         "*[styleClass~=\"b\"] {\n    min-height: 22px;\n    max-width: 70px;\n}\n"},
        {"the two radii give one property, the later value",
         ".c { -fx-background-radius: 8; -fx-border-radius: 6; }", "", "",
         "*[styleClass~=\"c\"] {\n    border-radius: 6px;\n}\n"},
        {"the text colour of a scope reaches every widget below",
         ".r:themed { -fx-text-background-color: -vesk-text; }", "-vesk-text: #f3f4f6;", "",
         "*[styleClass~=\"r\"][pseudoClass~=\"themed\"] * {\n    color: #f3f4f6;\n}\n"},
        {"the design's own base colours mean nothing to Qt",
         ".p { -fx-background-color: -fx-control-inner-background; -fx-padding: 2; }", "", "",
         "*[styleClass~=\"p\"] {\n    padding: 2px;\n}\n"},
        {"a type selector stands by itself", "QLabel.x { -fx-text-fill: red; }", "", "",
         "QLabel[styleClass~=\"x\"] {\n    color: red;\n}\n"},
        {"a translucent colour keeps its alpha last, looked up or written out",
         ".s { -fx-background-color: -vesk-scrim; -fx-border-color: #10203040 #abcdef; }", "-vesk-scrim: #00000073;",
         "", "*[styleClass~=\"s\"] {\n    background-color: rgba(0, 0, 0, 115);\n"
         "    border-color: rgba(16, 32, 48, 64) #abcdef;\n}\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveStyle(c.css, c.variables, c.overrides).styleSheet, c.qt) << c.name;
    }
    // A variable that is declared twice and points to another one still resolves. An undeclared
    // one gives an empty result, not a failure.
    EXPECT_EQ(lookedUpColour("-vesk-a", "-vesk-a: -vesk-b; -vesk-b: #123456; -vesk-a: -vesk-b;"), "#123456");
    EXPECT_EQ(lookedUpColour("-vesk-c", "-vesk-a: #123456;"), std::nullopt);
}

}  // namespace
}  // namespace vesk::ui::component
