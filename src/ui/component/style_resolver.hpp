#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::ui::component {

// A declaration that a Qt style sheet cannot carry (opacity, effect, cursor):
// the component that matches the selector applies it in code.
struct CodeDeclaration {
    std::string selector;
    std::string property;
    std::string value;
    bool operator==(const CodeDeclaration&) const = default;
};

struct ResolvedStyle {
    // Qt style-sheet text.
    std::string styleSheet;
    std::vector<CodeDeclaration> inCode;
};

// Translates stylesheets in the design's syntax into one Qt style sheet:
// - selectors: a style class ".x" becomes [styleClass~="x"]; the pseudo-classes
//   hover, pressed, focused, disabled and selected become Qt's :hover,
//   :pressed, :focus, :disabled and :checked; every other one (themed,
//   loading, invalid, showing) becomes [pseudoClass~="..."];
// - looked-up colours ("-vesk-canvas") are expanded from the declarations of
//   the nearest rule whose selector is a leading part of the rule's own, else
//   from `variables` (the theme's declarations, "-vesk-canvas: #ffffff;");
//   a rule that reads a variable which a refining rule (the same selector and
//   a further class, ".vesk-button.outlined") redefines is repeated for it;
// - declarations Qt can carry are renamed (-fx-background-color to
//   background-color, ...), numbers get "px"; opacity, effects and cursors go
//   to `inCode`; the rest, and any declaration whose value cannot be resolved,
//   is dropped.
[[nodiscard]] ResolvedStyle resolveStyle(std::string_view css, std::string_view variables);

// The same for the sheets as they reach one widget whose inline style sets
// `overrides` ("-vesk-surface-background: ...;", a tone chosen per widget):
// an inline declaration wins over the sheets' own definitions of the
// variable, as it does in the design, in every rule and refinement.
[[nodiscard]] ResolvedStyle resolveStyle(std::string_view css, std::string_view variables,
                                         std::string_view overrides);

// The Qt declarations of an inline style that hold for its own widget: its
// font (size, weight), as resolveStyle carries them, with the
// looked-up values of `variables`; empty when it sets none.
[[nodiscard]] std::string inlineDeclarations(std::string_view declarations, std::string_view variables);

// The value of the looked-up colour `name` ("-vesk-primary-filled-normal-
// background") among `declarations` (inline styles, later ones winning),
// followed through other looked-up colours; none when it is not defined.
[[nodiscard]] std::optional<std::string> lookedUpColour(std::string_view name, std::string_view declarations);

}  // namespace vesk::ui::component
