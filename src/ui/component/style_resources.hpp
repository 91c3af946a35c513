#pragma once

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

}  // namespace vesk::ui::component
