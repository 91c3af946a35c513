#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// An in-page table of contents ("vesk-anchor"): a column of links, one per
// section of a scroll area's content. A link scrolls smoothly until its
// section's top reaches the top of the viewport; while the area scrolls (and
// the anchor is in a window), the section last reached is the active item,
// whose link is marked "vesk-anchor-active". Items are compared by identity.
class Anchor final : public Guarded<QWidget>, public Closeable {
public:
    // One section: the link's text and the widget whose top it scrolls to.
    class Item final {
    public:
        // A null target is a null error.
        Item(QString text, QWidget* target);
        [[nodiscard]] const QString& text() const noexcept { return text_; }
        // Null once the section has ended.
        [[nodiscard]] QWidget* target() const noexcept { return target_; }

    private:
        QString text_;
        QPointer<QWidget> target_;
    };
    using ItemRef = std::shared_ptr<const Item>;

    static constexpr int SPACING = 4;

    // A null scroll area is a null error. Without a clock the scroll runs in
    // real time.
    explicit Anchor(QScrollArea* scrollPane, AnimationClock* clock = nullptr);
    ~Anchor() override;

    [[nodiscard]] ObservableList<ItemRef>& getItems() const noexcept { return *items_; }
    [[nodiscard]] const ItemRef& getActiveItem() const noexcept { return activeItem_.get(); }
    [[nodiscard]] const ObservableValue<ItemRef>& activeItemProperty() const noexcept { return activeItem_; }
    void setActiveItem(ItemRef item) { activeItem_.set(std::move(item)); }

    [[nodiscard]] QScrollArea* getScrollPane() const noexcept { return scrollPane_.get(); }
    // A null scroll area is a null error.
    void setScrollPane(QScrollArea* scrollPane);

    // Jumps so that the item's section top is at the viewport's top, or as
    // near as the content allows, and makes it the active item. A null item
    // is a null error; a section outside the content's window fails with
    // "Target must belong to the scroll content".
    void scrollTo(const ItemRef& item);
    // The same over the motion's slow duration; nothing for a section outside
    // the content's window.
    void animateTo(const ItemRef& item);

    // Ends the animation; the links keep working, without animating.
    void close() override { motion_.close(); }

private:
    // The top of a section in the content's coordinates; none when it is not
    // in the content's window.
    [[nodiscard]] std::optional<int> topOf(const Item& item) const;
    void rebuild();
    void itemsChanged();
    void updateActiveItem();
    void follow();

    std::shared_ptr<ObservableList<ItemRef>> items_ = ObservableList<ItemRef>::make();
    Property<QScrollArea*> scrollPane_;
    Property<ItemRef> activeItem_{this, "activeItem", nullptr};
    // The scroll position as a fraction of the range, while animated.
    Property<double> scrollFraction_{this, "scrollFraction", 0.0};
    Motion motion_;
    // Where the active item stood in the items when last seen there.
    std::ptrdiff_t activeIndex_ = -1;
    QMetaObject::Connection scrollWatch_;
    std::vector<ScopedSubscription> watches_;
};

}  // namespace vesk::ui::component
