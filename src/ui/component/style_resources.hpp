#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::ui::component {

// The library's stylesheet resources, compiled into the executable: the one
// every provider adds, which imports the other two.
inline constexpr std::string_view COMPONENTS_STYLESHEET = "components.css";

// The text of the stylesheet resource `name` ("components.css", "inputs.css",
// "data.css") exactly as written. Only the compiled-in resources are read:
// any other name, a path or a name with ".." fails with the argument error
// "Unknown stylesheet resource: " and the name.
[[nodiscard]] std::string stylesheetResource(std::string_view name);

// The same with every `@import "x";` line replaced by the text of the
// resource x (itself expanded), resolved among the same resources.
[[nodiscard]] std::string expandedStylesheet(std::string_view name);

// The URL of the stylesheet resource `name`, relative to the library's
// resource folder (a leading "/" makes it absolute in the resource tree), as
// it is written into stylesheet lists ("qrc:/vesk/ui/component/components.css");
// none when no such resource exists.
[[nodiscard]] std::optional<std::string> stylesheetUrl(std::string_view name);

// The resource path of a stylesheet URL made by stylesheetUrl, or none for any
// other text.
[[nodiscard]] std::optional<std::string> resourcePathOf(std::string_view url);

}  // namespace vesk::ui::component
