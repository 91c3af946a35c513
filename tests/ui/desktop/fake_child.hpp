#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/desktop/layout_engine.hpp"

// A layout child with fixed limits and preferences, remembering where the pane put it.
namespace vesk::ui::desktop::testing {

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // Compares the doubles exactly; use near() where thirds or other rounded values occur.
    friend bool operator==(const Rect&, const Rect&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rect& rect) {
        return out << "(" << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height << ")";
    }
};

// Without a set maximum a child may grow without bound.
struct Size {
    double min = 0.0;
    double pref = 0.0;
    double max = LayoutEngine::unlimited;
};

class FakeChild final : public LayoutChild {
public:
    FakeChild(double prefWidth, double prefHeight) : width_{0.0, prefWidth}, height_{0.0, prefHeight} {}

    // Sets both directions at once, so pass 0 for one that needs no minimum.
    FakeChild& minimum(double width, double height) {
        width_.min = width;
        height_.min = height;
        return *this;
    }
    FakeChild& maximum(double width, double height) {
        width_.max = width;
        height_.max = height;
        return *this;
    }
    // The minimum and preferred heights follow the width given: area ÷ width (a wrapping text of that area).
    FakeChild& area(double area) {
        area_ = area;
        return *this;
    }
    // Has to be called before content(), which picks out the managed children at that moment.
    FakeChild& unmanaged() {
        managed_ = false;
        return *this;
    }

    [[nodiscard]] bool managed() const override { return managed_; }
    [[nodiscard]] double computeMinWidth(double) const override { return width_.min; }
    [[nodiscard]] double computePrefWidth(double) const override { return width_.pref; }
    [[nodiscard]] double computeMaxWidth(double) const override { return width_.max; }
    [[nodiscard]] double computeMinHeight(double width) const override {
        // An area of 4000 at width 100 gives 40. With no area, or a width that is not above 0, the
        // fixed value is used, which also avoids dividing by zero.
        return area_ > 0 && width > 0 ? area_ / width : height_.min;
    }
    [[nodiscard]] double computePrefHeight(double width) const override {
        return area_ > 0 && width > 0 ? area_ / width : height_.pref;
    }
    // The maximum does not follow the area, unlike the other two heights.
    [[nodiscard]] double computeMaxHeight(double) const override { return height_.max; }
    void resizeRelocate(double x, double y, double width, double height) override {
        placed_ = Rect{x, y, width, height};
        // The count tells a child that was never placed from one placed at an all-zero rectangle.
        ++placements_;
    }
    // The object's own address serves as its identity.
    [[nodiscard]] const void* node() const override { return this; }
    [[nodiscard]] std::string toString() const override { return "FakeChild"; }

    [[nodiscard]] const Rect& placed() const noexcept { return placed_; }
    [[nodiscard]] int placements() const noexcept { return placements_; }

private:
    Size width_;
    Size height_;
    double area_ = 0.0;
    bool managed_ = true;
    Rect placed_;
    int placements_ = 0;
};

// The children of one pane, in child order, with stable addresses.
class FakeScene {
public:
    FakeChild& add(double prefWidth, double prefHeight) {
        FakeChild& child = children_.emplace_back(prefWidth, prefHeight);
        return child;
    }
    // The index is not checked and must be below size().
    [[nodiscard]] FakeChild& operator[](std::size_t index) { return children_[index]; }
    [[nodiscard]] std::size_t size() const noexcept { return children_.size(); }

    // The managed children, as a pass sees them.
    [[nodiscard]] PaneContent content(Insets insets = {}) {
        // Rebuilt on each call, so children added since the last one are included.
        managed_.clear();
        for (FakeChild& child : children_) {
            if (child.managed()) {
                managed_.push_back(&child);
            }
        }
        return PaneContent{managed_, insets};
    }

    // Unmanaged children are listed too, with their untouched zero rectangle, so indexes match the
    // order of adding.
    [[nodiscard]] std::vector<Rect> placed() const {
        std::vector<Rect> rects;
        for (const FakeChild& child : children_) {
            rects.push_back(child.placed());
        }
        return rects;
    }

private:
    // A deque, because appending to it leaves references to earlier children valid; a vector could
    // move them while the engine or a test still holds their addresses.
    std::deque<FakeChild> children_;
    std::vector<LayoutChild*> managed_;
};

// Rectangles equal within rounding of the last digits.
inline bool near(const Rect& a, const Rect& b) {
    // The tolerance is absolute, and a NaN on either side makes the result false.
    const auto close = [](double p, double q) { return std::abs(p - q) < 1e-9; };
    return close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height);
}

}  // namespace vesk::ui::desktop::testing
