// The dock mode: the top, bottom, left and right edges of the pane in this fixed order, the rest to the centre.
#include <array>

#include "base/host_numbers.hpp"
#include "ui/desktop/layout_engine.hpp"

namespace vesk::ui::desktop {

namespace {

// The order decides who gets the corners: top and bottom children take the full width first, and
// left and right children share the height that remains between them.
constexpr std::array edgeOrder{DockArea::TOP, DockArea::BOTTOM, DockArea::LEFT, DockArea::RIGHT};

[[nodiscard]] constexpr bool spansWidth(DockArea area) noexcept {
    switch (area) {
        case DockArea::TOP:
        case DockArea::BOTTOM:
            return true;
        case DockArea::LEFT:
        case DockArea::RIGHT:
        case DockArea::CENTER:
            return false;
    }
    return false;
}

// A dock's width: the left, right and centre children side by side, or the widest top or bottom child.
template <typename Query>
double dockWidth(const LayoutEngine& engine, std::span<LayoutChild* const> children, Query width) {
    // Left 50, centre 200 and a top child of 300 give max(50 + 200, 300) = 300.
    double beside = 0.0;
    double widestEdge = 0.0;
    for (const LayoutChild* child : children) {
        const double measured = width(*child);
        if (spansWidth(engine.dockArea(*child))) {
            widestEdge = base::ieeeMax(widestEdge, measured);
        } else {
            beside += measured;
        }
    }
    return base::ieeeMax(beside, widestEdge);
}

// A dock's height: the top and bottom children stacked on the tallest of the others.
template <typename EdgeQuery, typename MiddleQuery>
double dockHeight(const LayoutEngine& engine, std::span<LayoutChild* const> children, EdgeQuery edgeHeight,
                  MiddleQuery middleHeight) {
    // Top 30, bottom 20, left 100 and centre 80 give 30 + 20 + max(100, 80) = 150.
    double edges = 0.0;
    double tallestMiddle = 0.0;
    for (const LayoutChild* child : children) {
        if (spansWidth(engine.dockArea(*child))) {
            edges += edgeHeight(*child);
        } else {
            tallestMiddle = base::ieeeMax(tallestMiddle, middleHeight(*child));
        }
    }
    return edges + tallestMiddle;
}

}  // namespace

// Keeps (x, y, w, h) as the rectangle still free and cuts a strip off it for each edge child. The
// size passed in is that of the content, without insets. With no insets and 200 x 100, a top child
// 30 high leaves 200 x 70 from y = 30; a left child 50 wide then gets 50 x 70, and the centre 150
// x 70 from (50, 30).
void LayoutEngine::dock(const PaneContent& content, double width, double height) const {
    double x = content.insets.left;
    double y = content.insets.top;
    double w = width;
    double h = height;
    for (const DockArea area : edgeOrder) {
        // Children of the same edge go in child order, from the outside in: a second top child
        // lies under the first.
        for (LayoutChild* child : content.children) {
            if (dockArea(*child) != area) {
                continue;
            }
            switch (area) {
                case DockArea::TOP: {
                    // Capped at the height left, so the remainder does not turn negative; once it
                    // is used up, later strips are offered nothing.
                    const double c = base::ieeeMin(child->prefHeight(w), h);
                    place(*child, x, y, w, c, CrossAlignment::STRETCH, CrossAlignment::STRETCH);
                    y += c;
                    h -= c;
                    break;
                }
                case DockArea::BOTTOM: {
                    const double c = base::ieeeMin(child->prefHeight(w), h);
                    // Placed from the far end of the free rectangle. Only h shrinks while y stays,
                    // so the next bottom child lands above this one.
                    place(*child, x, y + h - c, w, c, CrossAlignment::STRETCH, CrossAlignment::STRETCH);
                    h -= c;
                    break;
                }
                case DockArea::LEFT: {
                    // The height given here is already reduced by the top and bottom strips, which
                    // matters for a child whose width depends on its height.
                    const double c = base::ieeeMin(child->prefWidth(h), w);
                    place(*child, x, y, c, h, CrossAlignment::STRETCH, CrossAlignment::STRETCH);
                    x += c;
                    w -= c;
                    break;
                }
                case DockArea::RIGHT: {
                    const double c = base::ieeeMin(child->prefWidth(h), w);
                    place(*child, x + w - c, y, c, h, CrossAlignment::STRETCH, CrossAlignment::STRETCH);
                    w -= c;
                    break;
                }
                // Not reached, since edgeOrder holds no centre; centre children must wait until
                // all edges have taken their strips.
                case DockArea::CENTER:
                    break;
            }
        }
    }
    // Every centre child gets the same remaining rectangle.
    for (LayoutChild* child : content.children) {
        if (dockArea(*child) == DockArea::CENTER) {
            place(*child, x, y, w, h, CrossAlignment::STRETCH, CrossAlignment::STRETCH);
        }
    }
}

double LayoutEngine::dockPreferredWidth(std::span<LayoutChild* const> children) const {
    return dockWidth(*this, children, [](const LayoutChild& child) { return child.prefWidth(noSize); });
}

double LayoutEngine::dockPreferredHeight(std::span<LayoutChild* const> children, double width) const {
    // The top and bottom children are measured at the content width, the others without one.
    return dockHeight(
        *this, children, [width](const LayoutChild& child) { return child.prefHeight(width); },
        [](const LayoutChild& child) { return child.prefHeight(noSize); });
}

double LayoutEngine::dockMinimumWidth(std::span<LayoutChild* const> children, double height) const {
    return dockWidth(*this, children, [height](const LayoutChild& child) { return child.minWidth(height); });
}

double LayoutEngine::dockMinimumHeight(std::span<LayoutChild* const> children, double width) const {
    // One query serves both roles: unlike the preferred height, the minimum measures the middle
    // children at the given width too.
    const auto minimum = [width](const LayoutChild& child) { return child.minHeight(width); };
    return dockHeight(*this, children, minimum, minimum);
}

}  // namespace vesk::ui::desktop
