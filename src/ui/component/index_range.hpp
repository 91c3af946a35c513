#pragma once

#include <cstddef>

namespace vesk::ui::component {

// The checks of a position among a control's items (a slide, a step), with
// the index error "Index out of range: " and the index.

// An index the control can hold: 0 .. count - 1, and 0 when there are no
// items (the position a control without items rests at).
void requireRestingIndex(int index, std::size_t count);
// As requireRestingIndex(), except that without items every index fails.
void requireItemIndex(int index, std::size_t count);

}  // namespace vesk::ui::component
