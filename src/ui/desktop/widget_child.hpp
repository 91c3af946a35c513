#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "ui/desktop/layout_child.hpp"
#include "ui/desktop/layout_engine.hpp"

class QWidget;

namespace vesk::ui::component {
class NodeExtension;
}

namespace vesk::ui::desktop {

class ChildItem;
class LayoutPane;

// A child widget as the engine sees it. A child that is itself a layout pane answers with its engine's sizes for
// the other dimension given; any other widget answers from its layout item, the same kind Qt's own layouts keep
// (it reads the widget's size hints, policy and limits as they do).
//
// The pane keeps one per child widget between passes (ChildItems), so a pass over unchanged children touches
// neither the widgets nor their items before placing them: what is read of a child (its item's sizes, whether it
// is hidden, a window or managed) is kept until read() is asked again, its extension for as long as it lives.
class WidgetChild final : public LayoutChild {
public:
    // `item` is null for a pane.
    WidgetChild(QWidget& widget, ChildItem* item) noexcept;

    // Whether the sizes read at `generation` may no longer hold: they were read at another, or the widget is
    // hidden (Qt tells nobody of a hidden widget's changes).
    [[nodiscard]] bool stale(std::uint64_t generation) const noexcept {
        return generation_ != generation || hidden_;
    }
    // Reads the child again; returns whether it takes part in the layout (a managed widget, not a window).
    bool read(std::uint64_t generation);
    // Looks for the widget's extension unless it was found before.
    void seekExtension() noexcept;
    [[nodiscard]] bool takesPart() const noexcept { return takesPart_; }
    [[nodiscard]] bool hidden() const noexcept { return hidden_; }

    [[nodiscard]] bool managed() const override { return takesPart_; }
    // Rounds the edges to whole pixels, so neighbours that touch keep touching. A widget already where it goes,
    // once placed, is left alone.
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
    ChildItem* item_;
    const LayoutPane* pane_;
    // Kept once found: an extension lives as long as its widget. Until then it is looked for whenever the widget
    // gained an object (ChildItems hears of that), as one may be made at any time and from then on carries the
    // translation.
    component::NodeExtension* extension_ = nullptr;
    // The generation the child was read at; 0 before the first reading.
    std::uint64_t generation_ = 0;
    bool hidden_ = false;
    bool placed_ = false;
    bool takesPart_ = false;
    bool heightForWidth_ = false;
    bool growsDown_ = false;
};

// The pane's child widgets in child order, each with its layout item, kept between passes and queries.
//
// What was read of a child is kept until invalidate(), which the pane calls whenever Qt tells a parent that a
// child's hints changed (updateGeometry, show, hide) and at every layout request, so a pass over unchanged
// children reads no item. Any change of the child list (a child added, removed, raised or lowered) makes the
// children anew at their next use; a child that leaves takes its item with it. A hidden child is read again each
// time, as Qt tells nobody of its changes.
//
// Qt tells only the widget itself when it gains an object, so each child carries an event filter that hears
// ChildAdded: the children without an extension are looked at again only then, never at every pass.
class ChildItems {
public:
    explicit ChildItems(const QWidget& pane);
    ChildItems(const ChildItems&) = delete;
    ChildItems& operator=(const ChildItems&) = delete;
    ~ChildItems();

    // Ends the item and the filter of a child that left (or is being destroyed).
    void drop(QObject* child) noexcept;
    // Every child is read again at its next use.
    void invalidate() noexcept { ++generation_; }

private:
    friend class ManagedChildren;
    class Watch;

    // The managed children, brought up to date; while a pass or query uses them (a ManagedChildren counts as a
    // user from before it asks), a nested use answers from them as they stand, so the pass keeps valid children.
    [[nodiscard]] std::span<LayoutChild* const> acquire();
    void rebuild(const QObjectList& children);

    const QWidget& pane_;
    // The event filter on every child met; it lives no longer than this, and Qt forgets a filter that ends.
    std::unique_ptr<Watch> watch_;
    // Every child met, with its item (none for a pane); each one carries the watch.
    std::unordered_map<const QObject*, std::unique_ptr<ChildItem>> items_;
    // pane_.children() when the children were last made.
    std::vector<const QObject*> seen_;
    // Every child widget that is not a window, in child order, one after the other.
    std::vector<WidgetChild> children_;
    std::vector<LayoutChild*> managed_;
    std::uint64_t generation_ = 1;
    // The generation every child was last read at, and whether any was hidden then.
    std::uint64_t readAt_ = 0;
    bool anyHidden_ = false;
    // Some child without an extension gained an object since its extension was last looked for.
    bool seekExtensions_ = true;
    int users_ = 0;
    bool stale_ = true;
};

// The pane's managed children for one pass or query.
class ManagedChildren {
public:
    explicit ManagedChildren(ChildItems& items) : use_(items), children_(items.acquire()) {}

    [[nodiscard]] PaneContent content(const Insets& insets) const { return PaneContent{children_, insets}; }

private:
    // Counts the use for as long as it lasts, also when bringing the children up to date fails.
    class Use {
    public:
        explicit Use(ChildItems& items) noexcept : items_(items) { ++items_.users_; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { --items_.users_; }

    private:
        ChildItems& items_;
    };

    Use use_;
    std::span<LayoutChild* const> children_;
};

// Whole pixels: positions rounded half up, sizes rounded up so content fits; NaN gives 0, beyond the range
// saturates.
[[nodiscard]] int pixelPosition(double value) noexcept;
[[nodiscard]] int pixelSize(double value) noexcept;
// A widget size limit in layout units: the widget's "no limit" is the engine's.
[[nodiscard]] double layoutLimit(int widgetSize) noexcept;

}  // namespace vesk::ui::desktop
