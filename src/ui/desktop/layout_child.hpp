#pragma once

#include <string>

// What the layout engine sees of one child: its size limits and preference for each dimension, given the other
// dimension or not, and the one operation that places it. Children are plain objects here, so the engine runs and
// is tested without any widget; the Qt pane wraps each child widget in one of these.
namespace vesk::ui::desktop {

// The other dimension is not given.
inline constexpr double noSize = -1.0;

class LayoutChild {
public:
    virtual ~LayoutChild() = default;

    // A child that is not managed keeps its place and size and is not counted by any layout or size query.
    [[nodiscard]] virtual bool managed() const = 0;

    // Size queries with the other dimension (noSize when not given). A child whose height depends on its width
    // (a wrapping label) answers prefHeight(width) for that width; others ignore the argument.
    [[nodiscard]] virtual double minWidth(double height) const = 0;
    [[nodiscard]] virtual double prefWidth(double height) const = 0;
    [[nodiscard]] virtual double maxWidth(double height) const = 0;
    [[nodiscard]] virtual double minHeight(double width) const = 0;
    [[nodiscard]] virtual double prefHeight(double width) const = 0;
    [[nodiscard]] virtual double maxHeight(double width) const = 0;

    // Moves the child to (x, y) relative to the pane and gives it this size; nothing is rounded here.
    virtual void resizeRelocate(double x, double y, double width, double height) = 0;

    // The identity the pane's per-child constraints are kept under: the same for every wrapper of one node.
    [[nodiscard]] virtual const void* node() const = 0;

    // The child's text form, as grid placements print it.
    [[nodiscard]] virtual std::string toString() const = 0;

protected:
    LayoutChild() = default;
    LayoutChild(const LayoutChild&) = default;
    LayoutChild& operator=(const LayoutChild&) = default;
};

// The pane's padding, already snapped: the content rectangle starts at (left, top).
struct Insets {
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double left = 0.0;

    [[nodiscard]] double horizontal() const noexcept { return left + right; }
    [[nodiscard]] double vertical() const noexcept { return top + bottom; }
};

}  // namespace vesk::ui::desktop
