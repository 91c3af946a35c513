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
    for (const char* name : {"../component/data.css", "/etc/passwd", "styles/data.css", "missing.css", ""}) {
        try {
            (void)stylesheetResource(name);
            ADD_FAILURE() << name;
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(base::messageOf(e), std::string("Unknown stylesheet resource: ") + name);
        }
    }
}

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

}  // namespace
}  // namespace vesk::ui::component
