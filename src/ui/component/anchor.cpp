/*
 * Links and scroll position drive each other here. A click on a link runs animateTo(), which
 * animates scrollFraction_, whose listener moves the vertical scroll bar. Movement of the bar, by
 * animation or by the user, reaches updateActiveItem(), which picks the section last reached. A
 * change of activeItem_ then rebuilds the links so that the mark moves. follow() ties the anchor
 * to the current bar and runs again when the scroll area or the window changes.
 */
#include "ui/component/anchor.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "base/host_numbers.hpp"
#include "ui/component/hyperlink.hpp"
#include "ui/component/motion_setting.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"

namespace vesk::ui::component {
namespace {

// The scroll position as a fraction of the range; 0 when nothing scrolls.
double fractionOf(const QScrollBar& bar) {
    const int range = bar.maximum() - bar.minimum();
    return range > 0 ? static_cast<double>(bar.value() - bar.minimum()) / range : 0.0;
}

void scrollToFraction(QScrollBar& bar, double fraction) {
    bar.setValue(bar.minimum() + base::roundHalfUpToInt(fraction * (bar.maximum() - bar.minimum())));
}

}  // namespace

Anchor::Item::Item(QString text, QWidget* target) : text_(std::move(text)), target_(required(target)) {}

Anchor::Anchor(QScrollArea* scrollPane, AnimationClock* clock)
    : scrollPane_(this, "scrollPane", required(scrollPane)), motion_(this, clock, motionEnabledFor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SPACING);
    column->addStretch();
    NodeExtension& extension = NodeExtension::of(*this);
    extension.styleClass().add("vesk-anchor");
    watches_.emplace_back(items_->addListener([this](const auto&) { itemsChanged(); }));
    watches_.emplace_back(scrollPane_.addListener([this](QScrollArea*, QScrollArea*) {
        follow();
        rebuild();
    }));
    watches_.emplace_back(activeItem_.addListener([this](const ItemRef&, const ItemRef& active) {
        // Remembered so that itemsChanged() can still tell where the item stood after it has been
        // removed.
        activeIndex_ = items_->indexOf(active);
        rebuild();
    }));
    watches_.emplace_back(scrollFraction_.addListener([this](double, double fraction) {
        scrollToFraction(*scrollPane_.get()->verticalScrollBar(), fraction);
    }));
    watches_.emplace_back(extension.scene().window().addListener([this](QWidget*, QWidget*) { follow(); }));
    follow();
}

Anchor::~Anchor() = default;

void Anchor::setScrollPane(QScrollArea* scrollPane) { scrollPane_.set(required(scrollPane)); }

std::optional<int> Anchor::topOf(const Item& item) const {
    const QWidget* content = scrollPane_.get()->widget();
    const QWidget* target = item.target();
    if (content == nullptr || target == nullptr || target->window() != content->window()) {
        return std::nullopt;
    }
    // Going through global coordinates handles any nesting depth. Content and section scroll
    // together, so the result does not change with the scroll position.
    return content->mapFromGlobal(target->mapToGlobal(QPoint(0, 0))).y();
}

void Anchor::scrollTo(const ItemRef& item) {
    const std::optional<int> top = topOf(*required(item.get()));
    if (!top) {
        throw base::StateError(std::string("Target must belong to the scroll content"));
    }
    QScrollBar& bar = *scrollPane_.get()->verticalScrollBar();
    const int range = bar.maximum() - bar.minimum();
    // With a bar from 0 to 400, a top of 300 gives 0.75 and the bar lands on 300; a top of 600 is
    // clamped to 1 and stops at the end. The divisor of at least 1 covers content too short to
    // scroll.
    scrollToFraction(bar, std::clamp(static_cast<double>(*top) / std::max(1, range), 0.0, 1.0));
    // Set after the scroll, because moving the bar runs updateActiveItem(), which may pick another
    // section, for instance when the end of the range stops the scroll short.
    activeItem_.set(item);
}

void Anchor::animateTo(const ItemRef& item) {
    // Checked first because scrollTo() throws for such a section, while a click on its link should
    // do nothing.
    if (!topOf(*required(item.get()))) {
        return;
    }
    QScrollBar& bar = *scrollPane_.get()->verticalScrollBar();
    const double start = fractionOf(bar);
    // Jumps to the target just to read the fraction it ends at, clamping included, then puts the
    // bar back. scrollFraction_ may still hold the end of an earlier animation, so it is set to
    // the real start before the motion begins.
    scrollTo(item);
    const double end = fractionOf(bar);
    scrollToFraction(bar, start);
    scrollFraction_.set(start);
    motion_.animate(Motion::DURATION_SLOW, {{&scrollFraction_, end}});
}

void Anchor::itemsChanged() {
    const ItemRef& active = activeItem_.get();
    if (active != nullptr && !items_->contains(active) && activeIndex_ >= 0) {
        // The section is gone: the item now at its place, or the last.
        const auto size = static_cast<std::ptrdiff_t>(items_->size());
        // With three items and the last one active at index 2, removing it leaves size 2, and
        // min(2, 1) picks index 1. Removing the middle one instead picks the item that moved up to
        // index 1.
        activeItem_.set(size == 0 ? nullptr : items_->at(static_cast<std::size_t>(std::min(activeIndex_, size - 1))));
    }
    // Needed even when the active item survives, since insertions or removals before it shift its
    // index.
    activeIndex_ = items_->indexOf(activeItem_.get());
    rebuild();
}

void Anchor::rebuild() {
    auto& column = static_cast<QVBoxLayout&>(*layout());
    discardLinks(column);
    int at = 0;
    for (const ItemRef& item : items_->items()) {
        auto* link = new Hyperlink(item->text());
        // The shared reference is captured by value, so the link's item outlives its removal from
        // the list.
        link->setOnAction([this, item] { animateTo(item); });
        if (item == activeItem_.get()) {
            NodeExtension::of(*link).styleClass().add("vesk-anchor-active");
        }
        column.insertWidget(at++, link);
    }
}

void Anchor::follow() {
    // Dropping the old connection first prevents double updates and lets go of the previous area's
    // bar after setScrollPane().
    QObject::disconnect(scrollWatch_);
    if (NodeExtension::of(*this).scene().window().get() == nullptr) {
        return;
    }
    scrollWatch_ = connectGuarded(scrollPane_.get()->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                  [this] { updateActiveItem(); });
    updateActiveItem();
}

void Anchor::updateActiveItem() {
    if (scrollPane_.get()->widget() == nullptr) {
        return;
    }
    const int offset = scrollPane_.get()->verticalScrollBar()->value();
    ItemRef chosen;
    int chosenTop = 0;
    for (const ItemRef& item : items_->items()) {
        const std::optional<int> top = topOf(*item);
        // The section with the greatest top at or above the offset wins, with one pixel of
        // tolerance: for tops 0, 300 and 700, an offset of 299 already picks 300. On equal tops
        // the earlier item stays chosen.
        if (top && *top <= offset + 1 && (chosen == nullptr || *top > chosenTop)) {
            chosen = item;
            chosenTop = *top;
        }
    }
    // Above the first section nothing qualifies, and the previous active item is kept.
    if (chosen != nullptr) {
        activeItem_.set(chosen);
    }
}

}  // namespace vesk::ui::component
