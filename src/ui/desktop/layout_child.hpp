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
    // Sizes that do not depend on the other dimension.
    struct FixedSizes {
        double minWidth = 0.0;
        double prefWidth = 0.0;
        double maxWidth = 0.0;
        double minHeight = 0.0;
        double prefHeight = 0.0;
        double maxHeight = 0.0;
    };

    virtual ~LayoutChild() = default;

    // A child that is not managed keeps its place and size and is not counted by any layout or size query.
    [[nodiscard]] virtual bool managed() const = 0;

    // Size queries with the other dimension (noSize when not given). A child whose height depends on its width
    // (a wrapping label) answers prefHeight(width) for that width; others ignore the argument. A child whose
    // sizes depend on nothing hands them over once (keepSizes) and is then answered without a call: a pass asks
    // every child many times.
    [[nodiscard]] double minWidth(double height) const { return fixed_ ? sizes_.minWidth : computeMinWidth(height); }
    [[nodiscard]] double prefWidth(double height) const { return fixed_ ? sizes_.prefWidth : computePrefWidth(height); }
    [[nodiscard]] double maxWidth(double height) const { return fixed_ ? sizes_.maxWidth : computeMaxWidth(height); }
    [[nodiscard]] double minHeight(double width) const { return fixed_ ? sizes_.minHeight : computeMinHeight(width); }
    [[nodiscard]] double prefHeight(double width) const {
        return fixed_ ? sizes_.prefHeight : computePrefHeight(width);
    }
    [[nodiscard]] double maxHeight(double width) const { return fixed_ ? sizes_.maxHeight : computeMaxHeight(width); }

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

    // Keeps sizes read once for the child's own answers; when `fixed`, the queries answer them from now on,
    // whatever the other dimension.
    void keepSizes(const FixedSizes& sizes, bool fixed) noexcept {
        sizes_ = sizes;
        fixed_ = fixed;
    }
    [[nodiscard]] const FixedSizes& keptSizes() const noexcept { return sizes_; }

    [[nodiscard]] virtual double computeMinWidth(double height) const = 0;
    [[nodiscard]] virtual double computePrefWidth(double height) const = 0;
    [[nodiscard]] virtual double computeMaxWidth(double height) const = 0;
    [[nodiscard]] virtual double computeMinHeight(double width) const = 0;
    [[nodiscard]] virtual double computePrefHeight(double width) const = 0;
    [[nodiscard]] virtual double computeMaxHeight(double width) const = 0;

private:
    FixedSizes sizes_;
    bool fixed_ = false;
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
