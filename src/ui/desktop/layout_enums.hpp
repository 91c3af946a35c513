#pragma once

#include "base/named_constants.hpp"

// The closed settings of a layout pane, in the ordinal order the toolkit refers to them by name.
namespace vesk::ui::desktop {

#define VESK_LAYOUT_MODES(X) X(FLEX) X(GRID) X(BOX) X(STACK) X(DOCK) X(MASONRY)
VESK_NAMED_ENUM(LayoutMode, VESK_LAYOUT_MODES)

// Placement of the free space along a flex line.
#define VESK_MAIN_ALIGNMENTS(X) X(START) X(CENTER) X(END) X(SPACE_BETWEEN) X(SPACE_AROUND) X(SPACE_EVENLY)
VESK_NAMED_ENUM(MainAlignment, VESK_MAIN_ALIGNMENTS)

// Placement of a child across a flex line, or along one axis of a cell.
#define VESK_CROSS_ALIGNMENTS(X) X(START) X(CENTER) X(END) X(STRETCH)
VESK_NAMED_ENUM(CrossAlignment, VESK_CROSS_ALIGNMENTS)

// How a box sizes one dimension: by its content, to a fixed value, or growing to fill what its parent gives.
#define VESK_DIMENSION_MODES(X) X(CONTENT) X(FIXED) X(FILL)
VESK_NAMED_ENUM(DimensionMode, VESK_DIMENSION_MODES)

#define VESK_DOCK_AREAS(X) X(TOP) X(BOTTOM) X(LEFT) X(RIGHT) X(CENTER)
VESK_NAMED_ENUM(DockArea, VESK_DOCK_AREAS)

// The dimension a pane's other dimension depends on: a pane whose bias is horizontal answers its height for a
// given width, a vertical one its width for a given height.
#define VESK_ORIENTATIONS(X) X(HORIZONTAL) X(VERTICAL)
VESK_NAMED_ENUM(Orientation, VESK_ORIENTATIONS)

}  // namespace vesk::ui::desktop
