#pragma once

#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

// The new, empty host an adapter factory gives its component for the toolkit
// to fill. Only the component holds it, so once the component lets it go (a
// slot given other content clears the host's parent) it ends, later, as the
// change may come from one of its own handlers. UI thread only.
[[nodiscard]] StackPane* adapterHost();

}  // namespace vesk::ui::component
