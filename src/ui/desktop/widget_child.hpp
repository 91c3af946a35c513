#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/desktop/layout_child.hpp"
#include "ui/desktop/layout_engine.hpp"

class QObject;
class QWidget;

namespace vesk::ui::component {
class NodeExtension;
}
class QWidgetItem;
class QWidgetItemV2;

namespace vesk::ui::desktop {

class LayoutPane;

// What a pass reads of a child widget that is not a pane: its layout item and the sizes the item gave.
struct ChildSizes {
    QWidgetItem* item = nullptr;
    LayoutChild::FixedSizes fixed;
    bool heightForWidth = false;
    bool growsDown = false;
};

// The layout item of each child widget, the same kind Qt's own layouts keep: it reads the widget's size hints,
// policy and limits as they do. A widget that is hidden keeps its sizes here; only being unmanaged takes it out
// of a layout.
//
// The sizes read from an item are kept until invalidate(), which the pane calls whenever Qt tells a parent that
// a child's hints changed (updateGeometry, show, hide) and at every layout request, so a pass over unchanged
// children reads no item. A child that joins gets a new entry; one that leaves takes its entry with it. Qt tells nobody of a hidden child's change (only its item hears of it), so a
// hidden child's sizes are read again each time.
class ChildItems {
public:
    ChildItems();
    ChildItems(const ChildItems&) = delete;
    ChildItems& operator=(const ChildItems&) = delete;
    ~ChildItems();

    // The sizes of `widget`, the child at `position` among the pane's child widgets, its item made on first
    // use. Passes meet the children in the same order each time, so the entry is mostly found at its position.
    [[nodiscard]] const ChildSizes& of(QWidget& widget, std::size_t position);
    // Ends the item of a child that left (or is being destroyed).
    void drop(const QObject* child) noexcept;
    // Every kept size is read again from its item at its next use.
    void invalidate() noexcept { ++generation_; }

private:
    struct Entry;

    std::unordered_map<const QObject*, std::unique_ptr<Entry>> entries_;
    std::vector<std::pair<const QWidget*, Entry*>> inOrder_;
    std::uint64_t generation_ = 1;
};

// A child widget as the engine sees it during one pass or query. A child that is itself a layout pane answers
// with its engine's sizes for the other dimension given; any other widget answers from its layout item.
class WidgetChild final : public LayoutChild {
public:
    // `position` is the widget's place among the pane's child widgets.
    WidgetChild(QWidget& widget, ChildItems& items, std::size_t position);

    [[nodiscard]] bool managed() const override;
    // Rounds the edges to whole pixels, so neighbours that touch keep touching.
    void resizeRelocate(double x, double y, double width, double height) override;
    [[nodiscard]] const void* node() const override { return widget_; }
    // "ClassName@address[objectName=name]"
    [[nodiscard]] std::string toString() const override;

protected:
    [[nodiscard]] double computeMinWidth(double height) const override;
    [[nodiscard]] double computePrefWidth(double height) const override;
    [[nodiscard]] double computeMaxWidth(double height) const override;
    [[nodiscard]] double computeMinHeight(double width) const override;
    [[nodiscard]] double computePrefHeight(double width) const override;
    [[nodiscard]] double computeMaxHeight(double width) const override;

private:
    // The height at a width for a widget whose height depends on its width; -1 for any other widget or when no
    // width is given.
    [[nodiscard]] int heightAt(double width) const;

    QWidget* widget_;
    // Looked up once: the managed flag and the placement both go through it.
    component::NodeExtension* extension_;
    const LayoutPane* pane_;
    // Null for a pane. The item's answers are taken once (keepSizes): the engine asks each several times per
    // pass.
    const ChildSizes* sizes_;
};

// The pane's managed child widgets in child order, wrapped for one pass or query.
class ManagedChildren {
public:
    ManagedChildren(const QWidget& pane, ChildItems& items);

    [[nodiscard]] PaneContent content(const Insets& insets) const { return PaneContent{pointers_, insets}; }

private:
    std::vector<WidgetChild> wrappers_;
    std::vector<LayoutChild*> pointers_;
};

// Whole pixels: positions rounded half up, sizes rounded up so content fits; NaN gives 0, beyond the range
// saturates.
[[nodiscard]] int pixelPosition(double value) noexcept;
[[nodiscard]] int pixelSize(double value) noexcept;
// A widget size limit in layout units: the widget's "no limit" is the engine's.
[[nodiscard]] double layoutLimit(int widgetSize) noexcept;

}  // namespace vesk::ui::desktop
