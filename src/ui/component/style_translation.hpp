#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QString>

namespace vesk::ui::component {

// The Qt style sheet of a widget with this stylesheet list. The model keeps
// a widget's stylesheet list and inline style exactly as written, in the
// design's CSS syntax; this is the one place that turns them into what Qt
// reads. The sheets are read in list order (a generated
// "data:text/css;base64," sheet decoded, a library resource with its imports
// in place, another resource as written; an entry that is none of these
// gives nothing) and translated by resolveStyle (style_resolver.hpp).
// Without variables only the rules that read no theme colour remain.
[[nodiscard]] QString qtStyleSheet(const std::vector<std::string>& stylesheets);

// The same with the looked-up colours in force: `variables` are the inline
// declarations of the widget's scope (a provider's theme, outermost first,
// later ones winning), `overrides` those of a widget below it that chooses
// its own colours (a tag's tone), which win over the sheets' definitions.
[[nodiscard]] QString qtStyleSheet(const std::vector<std::string>& stylesheets, std::string_view variables,
                                   std::string_view overrides);

// The text of the sheets, read as qtStyleSheet reads them, and its
// translation: for a caller that translates one list many times.
[[nodiscard]] std::string stylesheetText(const std::vector<std::string>& stylesheets);
[[nodiscard]] QString qtStyleSheetOf(std::string_view css, std::string_view variables, std::string_view overrides);

}  // namespace vesk::ui::component
