#pragma once

#include <string>
#include <vector>

#include <QtCore/QString>

namespace vesk::ui::component {

// The Qt style sheet of a widget with this stylesheet list. The model keeps
// a widget's stylesheet list and inline style exactly as written, in the
// design's CSS syntax; this is the one place that turns them into what Qt
// reads, and the style resolver replaces it. For now it passes the sheets
// through unchanged: the text of each in list order (a generated
// "data:text/css;base64," sheet decoded, a resource read; an entry that is
// neither, or a missing resource, gives nothing). Their rules select style
// classes, which Qt does not match until the resolver maps them. The inline
// style is left out: it holds only looked-up "-vesk-" variables and font
// declarations of the design's syntax, which Qt cannot read (and would warn
// about) until the resolver expands them.
[[nodiscard]] QString qtStyleSheet(const std::vector<std::string>& stylesheets);

}  // namespace vesk::ui::component
