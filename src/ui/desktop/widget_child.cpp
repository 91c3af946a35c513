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

void WidgetChild::seekExtension() noexcept {
    if (extension_ == nullptr) {
        extension_ = component::NodeExtension::find(*widget_);
    }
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
    if (extension_ != nullptr) {
        extension_->place(bounds);
        return;
    }
    // The geometry sits beside the window flags just read. Placing the widget where it already is would only
    // read and write its attributes again; the first placing also marks it as moved and resized, as Qt's own
    // layouts do.
    if (!placed_ || widget_->geometry() != bounds) {
        widget_->setGeometry(bounds);
        placed_ = true;
    }
}

std::string WidgetChild::toString() const {
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%zx", reinterpret_cast<std::size_t>(widget_));
    return std::string(widget_->metaObject()->className()) + "@" + address + "[objectName=" +
           widget_->objectName().toStdString() + "]";
}

// Hears that a child gained an object (ChildAdded reaches the child's filters, never its parent), which may be
// the child's new extension. The object is not yet whole then, so the extensions are looked for at the next use.
class ChildItems::Watch final : public QObject {
public:
    explicit Watch(ChildItems& items) : items_(items) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            items_.seekExtensions_ = true;
        }
        return false;
    }

private:
    ChildItems& items_;
};

ChildItems::ChildItems(const QWidget& pane) : pane_(pane), watch_(std::make_unique<Watch>(*this)) {}

ChildItems::~ChildItems() = default;

void ChildItems::drop(QObject* child) noexcept {
    if (items_.erase(child) != 0) {
        child->removeEventFilter(watch_.get());
    }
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
    // Before the children are read: an extension decides whether its widget is managed.
    if (seekExtensions_) {
        for (WidgetChild& child : children_) {
            child.seekExtension();
        }
        seekExtensions_ = false;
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
        const auto [entry, met] = items_.try_emplace(&widget);
        if (met) {
            widget.installEventFilter(watch_.get());
            if (typeid(widget) != typeid(LayoutPane)) {
                entry->second = std::make_unique<ChildItem>(&widget);
            }
        }
        children_.emplace_back(widget, entry->second.get());
    }
    // The wrappers are new: none knows its extension yet.
    seekExtensions_ = true;
    stale_ = false;
}

}  // namespace vesk::ui::desktop
