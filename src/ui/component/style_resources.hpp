#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::ui::component {

// The URL of the component library's stylesheet resource `name`, relative to
// the library's resource folder (a leading "/" makes it absolute in the
// resource tree), as it is written into stylesheet lists
// ("qrc:/vesk/ui/component/components.css"); none when no such resource exists.
[[nodiscard]] std::optional<std::string> stylesheetResource(std::string_view name);

// The resource path of a stylesheet URL made by stylesheetResource, or none
// for any other text.
[[nodiscard]] std::optional<std::string> resourcePathOf(std::string_view url);

}  // namespace vesk::ui::component
