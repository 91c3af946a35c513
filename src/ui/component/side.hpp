#pragma once

#include <string_view>

namespace vesk::ui::component {

// The edge of a window or a node a floating panel belongs to.
enum class Side { TOP, BOTTOM, LEFT, RIGHT };

[[nodiscard]] constexpr std::string_view name(Side side) noexcept {
    switch (side) {
        case Side::TOP:
            return "TOP";
        case Side::BOTTOM:
            return "BOTTOM";
        case Side::LEFT:
            return "LEFT";
        case Side::RIGHT:
            return "RIGHT";
    }
    return "TOP";
}

}  // namespace vesk::ui::component
