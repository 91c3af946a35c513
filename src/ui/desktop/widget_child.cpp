#include "ui/desktop/widget_child.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <typeinfo>

#include <QCoreApplication>
#include <QEvent>
#include <QLayoutItem>
#include <QWidget>

#include "base/host_numbers.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/desktop/layout_pane.hpp"

namespace vesk::ui::desktop {

// Hidden widgets keep their sizes: in this layout visibility does not decide who takes space.
class ChildItem final : public QWidgetItemV2 {
public:
    using QWidgetItemV2::QWidgetItemV2;
    [[nodiscard]] bool isEmpty() const override { return false; }
};

// The same result as base::roundHalfUpToInt; within the int range the floor is taken by truncation, which is
// exact there and spares a library call for each of a child's four edges.
int pixelPosition(double value) noexcept {
    constexpr double bottom = -2147483648.0;
    constexpr double top = 2147483647.0;
    if (!(value > bottom && value < top)) {
        return base::roundHalfUpToInt(value);
    }
    // Without branches: the fractions of positions in a pass fall either side of a half at random.
    const double truncated = static_cast<double>(static_cast<std::int64_t>(value));
    const double whole = truncated - static_cast<double>(truncated > value);
    // value - whole is exact, so a value just below a half stays below it.
    return static_cast<int>(whole + static_cast<double>(value - whole >= 0.5));
}

int pixelSize(double value) noexcept { return std::clamp(base::doubleToInt(std::ceil(value)), 0, QWIDGETSIZE_MAX); }

double layoutLimit(int widgetSize) noexcept {
    return widgetSize >= QWIDGETSIZE_MAX ? LayoutEngine::unlimited : static_cast<double>(widgetSize);
}

// The pane type is final, so its exact type identifies it, more cheaply than a cast that searches the bases.
WidgetChild::WidgetChild(QWidget& widget, ChildItem* item) noexcept
    : widget_(&widget),
      item_(item),
      pane_(typeid(widget) == typeid(LayoutPane) ? static_cast<LayoutPane*>(&widget) : nullptr) {}

bool WidgetChild::read(std::uint64_t generation) {
    generation_ = generation;
    hidden_ = widget_->isHidden();
    if (extension_ == nullptr) {
        extension_ = component::NodeExtension::find(*widget_);
    }
    takesPart_ = !widget_->isWindow() && (extension_ == nullptr || extension_->managed().get());
    if (item_ == nullptr) {
        return takesPart_;
    }
    const QSize minimum = item_->minimumSize();
    const QSize preferred = item_->sizeHint();
    const QSize maximum = item_->maximumSize();
    heightForWidth_ = item_->hasHeightForWidth();
    growsDown_ = (widget_->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag) != 0;
    // Only a height that follows the width needs asking each time.
    keepSizes({.minWidth = static_cast<double>(minimum.width()),
               .prefWidth = static_cast<double>(preferred.width()),
               .maxWidth = layoutLimit(maximum.width()),
               .minHeight = static_cast<double>(minimum.height()),
               .prefHeight = static_cast<double>(preferred.height()),
               .maxHeight = layoutLimit(maximum.height())},
              !heightForWidth_);
    return takesPart_;
}

int WidgetChild::heightAt(double width) const {
    return heightForWidth_ && width >= 0 ? item_->heightForWidth(pixelPosition(width)) : -1;
}

double WidgetChild::computeMinWidth(double height) const {
    return pane_ != nullptr ? pane_->minWidth(height) : keptSizes().minWidth;
}

double WidgetChild::computePrefWidth(double height) const {
    return pane_ != nullptr ? pane_->prefWidth(height) : keptSizes().prefWidth;
}

double WidgetChild::computeMaxWidth(double height) const {
    return pane_ != nullptr ? pane_->maxWidth(height) : keptSizes().maxWidth;
}

// A widget whose height depends on its width (a wrapping label) needs and prefers its height at the width
// given, as in Qt's own layouts; it grows beyond it only where its policy lets it.
double WidgetChild::computeMinHeight(double width) const {
    if (pane_ != nullptr) {
        return pane_->minHeight(width);
    }
    const int atWidth = heightAt(width);
    return atWidth >= 0 ? atWidth : keptSizes().minHeight;
}

double WidgetChild::computePrefHeight(double width) const {
    if (pane_ != nullptr) {
        return pane_->prefHeight(width);
    }
    const int atWidth = heightAt(width);
    return atWidth >= 0 ? atWidth : keptSizes().prefHeight;
}

double WidgetChild::computeMaxHeight(double width) const {
    if (pane_ != nullptr) {
        return pane_->maxHeight(width);
    }
    const int atWidth = heightAt(width);
    return atWidth >= 0 && !growsDown_ ? base::ieeeMin(atWidth, keptSizes().maxHeight) : keptSizes().maxHeight;
}

void WidgetChild::resizeRelocate(double x, double y, double width, double height) {
    // Qt tells the parent nothing when a child that was never shown becomes a window. The window flags sit beside
    // the geometry the placing writes anyway; such a child is left where it is and the next pass leaves it out.
    if (widget_->isWindow()) {
        generation_ = 0;
        QCoreApplication::postEvent(widget_->parentWidget(), new QEvent(QEvent::LayoutRequest));
        return;
    }
    const int left = pixelPosition(x);
    const int top = pixelPosition(y);
    const int right = pixelPosition(x + width);
    const int bottom = pixelPosition(y + height);
    const QRect bounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
    if (extension_ == nullptr) {
        extension_ = component::NodeExtension::find(*widget_);
    }
    if (extension_ != nullptr) {
        extension_->place(bounds);
    } else {
        widget_->setGeometry(bounds);
    }
}

std::string WidgetChild::toString() const {
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%zx", reinterpret_cast<std::size_t>(widget_));
    return std::string(widget_->metaObject()->className()) + "@" + address + "[objectName=" +
           widget_->objectName().toStdString() + "]";
}

ChildItems::ChildItems(const QWidget& pane) : pane_(pane) {}

ChildItems::~ChildItems() = default;

void ChildItems::drop(const QObject* child) noexcept {
    items_.erase(child);
    stale_ = true;
}

std::span<LayoutChild* const> ChildItems::acquire() {
    if (users_ > 1) {
        return managed_;
    }
    const QObjectList& children = pane_.children();
    bool changed = stale_ || !std::equal(children.begin(), children.end(), seen_.begin(), seen_.end());
    if (changed) {
        rebuild(children);
    }
    // Once every child was read at this generation and none is hidden, there is nothing to look at.
    if (changed || readAt_ != generation_ || anyHidden_) {
        anyHidden_ = false;
        for (WidgetChild& child : children_) {
            if (child.stale(generation_)) {
                const bool before = child.takesPart();
                changed = (child.read(generation_) != before) || changed;
            }
            anyHidden_ = anyHidden_ || child.hidden();
        }
        readAt_ = generation_;
    }
    if (changed) {
        managed_.clear();
        for (WidgetChild& child : children_) {
            if (child.takesPart()) {
                managed_.push_back(&child);
            }
        }
    }
    return managed_;
}

void ChildItems::rebuild(const QObjectList& children) {
    seen_.assign(children.begin(), children.end());
    children_.clear();
    children_.reserve(seen_.size());
    for (QObject* object : children) {
        if (!object->isWidgetType()) {
            continue;
        }
        auto& widget = static_cast<QWidget&>(*object);
        if (widget.isWindow()) {
            continue;
        }
        ChildItem* item = nullptr;
        if (typeid(widget) != typeid(LayoutPane)) {
            std::unique_ptr<ChildItem>& owned = items_[&widget];
            if (!owned) {
                owned = std::make_unique<ChildItem>(&widget);
            }
            item = owned.get();
        }
        children_.emplace_back(widget, item);
    }
    stale_ = false;
}

}  // namespace vesk::ui::desktop
