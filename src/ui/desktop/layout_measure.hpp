#pragma once

#include "base/host_numbers.hpp"
#include "ui/desktop/layout_child.hpp"
#include "ui/desktop/layout_enums.hpp"

// Measurements every layout mode shares.
namespace vesk::ui::desktop {

// The preferred size within the child's limits; the minimum wins over a conflicting maximum.
[[nodiscard]] inline double clampedPrefWidth(const LayoutChild& child, double height) {
    return base::ieeeMax(child.minWidth(height), base::ieeeMin(child.prefWidth(height), child.maxWidth(height)));
}

[[nodiscard]] inline double clampedPrefHeight(const LayoutChild& child, double width) {
    return base::ieeeMax(child.minHeight(width), base::ieeeMin(child.prefHeight(width), child.maxHeight(width)));
}

// The part of the free space in a cell or line that goes before the child.
[[nodiscard]] constexpr double leadingShare(CrossAlignment alignment, double free) noexcept {
    switch (alignment) {
        case CrossAlignment::CENTER:
            return free * 0.5;
        case CrossAlignment::END:
            return free;
        case CrossAlignment::START:
        case CrossAlignment::STRETCH:
            return 0.0;
    }
    return 0.0;
}

}  // namespace vesk::ui::desktop
