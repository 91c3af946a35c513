#include "ui/desktop/widget_child.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <typeinfo>

#include <QLayoutItem>
#include <QWidget>

#include "base/host_numbers.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/desktop/layout_pane.hpp"

namespace vesk::ui::desktop {

namespace {

// Hidden widgets keep their sizes: in this layout visibility does not decide who takes space.
class ChildItem final : public QWidgetItemV2 {
public:
    using QWidgetItemV2::QWidgetItemV2;
    [[nodiscard]] bool isEmpty() const override { return false; }
};

}  // namespace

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

struct ChildItems::Entry {
    explicit Entry(QWidget& widget) : item(&widget) { sizes.item = &item; }

    ChildItem item;
    ChildSizes sizes;
    // The generation the sizes were read in; 0 before the first reading.
    std::uint64_t generation = 0;
};

ChildItems::ChildItems() = default;

ChildItems::~ChildItems() = default;

namespace {

void readSizes(const QWidget& widget, ChildSizes& sizes) {
    const QWidgetItem& item = *sizes.item;
    const QSize minimum = item.minimumSize();
    const QSize preferred = item.sizeHint();
    const QSize maximum = item.maximumSize();
    sizes.fixed = {.minWidth = static_cast<double>(minimum.width()),
                   .prefWidth = static_cast<double>(preferred.width()),
                   .maxWidth = layoutLimit(maximum.width()),
                   .minHeight = static_cast<double>(minimum.height()),
                   .prefHeight = static_cast<double>(preferred.height()),
                   .maxHeight = layoutLimit(maximum.height())};
    sizes.heightForWidth = item.hasHeightForWidth();
    sizes.growsDown = (widget.sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag) != 0;
}

}  // namespace

const ChildSizes& ChildItems::of(QWidget& widget, std::size_t position) {
    Entry* entry = nullptr;
    if (position < inOrder_.size() && inOrder_[position].first == &widget) {
        entry = inOrder_[position].second;
    } else {
        std::unique_ptr<Entry>& owned = entries_[&widget];
        if (!owned) {
            owned = std::make_unique<Entry>(widget);
        }
        entry = owned.get();
        if (position >= inOrder_.size()) {
            inOrder_.resize(position + 1);
        }
        inOrder_[position] = {&widget, entry};
    }
    if (entry->generation != generation_ || widget.isHidden()) {
        readSizes(widget, entry->sizes);
        entry->generation = generation_;
    }
    return entry->sizes;
}

void ChildItems::drop(const QObject* child) noexcept {
    entries_.erase(child);
    // Positions after a removal are stale; the next passes find their entries again.
    inOrder_.clear();
}

// The pane type is final, so its exact type identifies it, more cheaply than a cast that searches the bases.
WidgetChild::WidgetChild(QWidget& widget, ChildItems& items, std::size_t position)
    : widget_(&widget),
      extension_(component::NodeExtension::find(widget)),
      pane_(typeid(widget) == typeid(LayoutPane) ? static_cast<LayoutPane*>(&widget) : nullptr),
      sizes_(pane_ == nullptr ? &items.of(widget, position) : nullptr) {
    if (sizes_ == nullptr) {
        return;
    }
    // Only a height that follows the width needs asking each time.
    keepSizes(sizes_->fixed, !sizes_->heightForWidth);
}

bool WidgetChild::managed() const { return extension_ == nullptr || extension_->managed().get(); }

int WidgetChild::heightAt(double width) const {
    return sizes_->heightForWidth && width >= 0 ? sizes_->item->heightForWidth(pixelPosition(width)) : -1;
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
    return atWidth >= 0 && !sizes_->growsDown ? base::ieeeMin(atWidth, keptSizes().maxHeight) : keptSizes().maxHeight;
}

void WidgetChild::resizeRelocate(double x, double y, double width, double height) {
    const int left = pixelPosition(x);
    const int top = pixelPosition(y);
    const int right = pixelPosition(x + width);
    const int bottom = pixelPosition(y + height);
    const QRect bounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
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

ManagedChildren::ManagedChildren(const QWidget& pane, ChildItems& items) {
    const QObjectList& children = pane.children();
    wrappers_.reserve(static_cast<std::size_t>(children.size()));
    std::size_t position = 0;
    for (QObject* object : children) {
        if (!object->isWidgetType()) {
            continue;
        }
        auto& widget = static_cast<QWidget&>(*object);
        if (!widget.isWindow()) {
            const WidgetChild& child = wrappers_.emplace_back(widget, items, position++);
            if (!child.managed()) {
                wrappers_.pop_back();
            }
        }
    }
    pointers_.reserve(wrappers_.size());
    for (WidgetChild& child : wrappers_) {
        pointers_.push_back(&child);
    }
}

}  // namespace vesk::ui::desktop
