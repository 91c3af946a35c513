#pragma once

namespace vesk::ui::component {

// Space around an area on its four sides, in pixels.
struct Insets {
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double left = 0.0;

    [[nodiscard]] static constexpr Insets uniform(double all) noexcept { return Insets{all, all, all, all}; }

    [[nodiscard]] constexpr bool operator==(const Insets&) const noexcept = default;
};

}  // namespace vesk::ui::component
