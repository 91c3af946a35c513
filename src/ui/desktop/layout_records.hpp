#pragma once

#include <cstdint>
#include <string>

#include "ui/desktop/layout_child.hpp"

namespace vesk::ui::desktop {

// The flex factors of one child. Doubles compare and hash by bit pattern, every NaN as one value.
class FlexSizing {
public:
    constexpr FlexSizing(double grow, double shrink) noexcept : grow_(grow), shrink_(shrink) {}

    [[nodiscard]] constexpr double grow() const noexcept { return grow_; }
    [[nodiscard]] constexpr double shrink() const noexcept { return shrink_; }

    [[nodiscard]] bool operator==(const FlexSizing& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "FlexSizing[grow=1.0, shrink=0.5]"
    [[nodiscard]] std::string toString() const;

private:
    double grow_;
    double shrink_;
};

// Where one grid pass put a child: its row, its first column and the columns it spans, counted from 0.
class GridPlacement {
public:
    constexpr GridPlacement(LayoutChild* node, std::int32_t row, std::int32_t column, std::int32_t span) noexcept
        : node_(node), row_(row), column_(column), span_(span) {}

    [[nodiscard]] constexpr LayoutChild* node() const noexcept { return node_; }
    [[nodiscard]] constexpr std::int32_t row() const noexcept { return row_; }
    [[nodiscard]] constexpr std::int32_t column() const noexcept { return column_; }
    [[nodiscard]] constexpr std::int32_t span() const noexcept { return span_; }

    // Nodes compare by identity.
    [[nodiscard]] bool operator==(const GridPlacement& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "GridPlacement[node=..., row=0, column=1, span=2]"
    [[nodiscard]] std::string toString() const;

private:
    LayoutChild* node_;
    std::int32_t row_;
    std::int32_t column_;
    std::int32_t span_;
};

}  // namespace vesk::ui::desktop
