/*
 * Creates display components and applies content, values and rows to existing ones. The functions
 * share no mutable state; the one thing an update has to remember, the avatar's last address, is
 * kept on the avatar itself. The avatar and carousel setters compare first and leave an unchanged
 * component alone, while the other setters write through on every call.
 */
#include "ui/component/display_factories.hpp"

#include <string>
#include <utility>

#include "base/failure.hpp"
#include "ui/component/adapter_host.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/property_map.hpp"
#include "ui/component/required.hpp"

namespace vesk::ui::component {
namespace {

// The source an avatar was last asked to show.
const PropertyKey<QString> avatarSourceKey{"vesk-avatar-source"};

// Rebuilds the rows of a descriptions grid or a timeline, one per index;
// lists of other sizes fail with `mismatch` before any row goes.
template <typename Rows>
void rebuildRows(Rows& target, const std::vector<QString>& captions, const std::vector<QWidget*>& values,
                 const char* mismatch) {
    // Equal sizes are what make `values[i]` below a valid index, since the loop counts by captions
    // alone. Two empty lists pass and leave the target cleared.
    if (captions.size() != values.size()) {
        throw base::ArgumentError(std::string(mismatch));
    }
    // Nothing compares the new lists with the rows on show, so equal lists rebuild them as well.
    target.clear();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        target.add(captions[i], values[i]);
    }
}

}  // namespace

std::unique_ptr<Card> card(const QString& title) { return std::make_unique<Card>(title, adapterHost()); }

void cardSlots(Card* card, QWidget* content, QWidget* footer) {
    Card& target = *required(card);
    // Both slots are written on every call, so a null footer takes away one set earlier;
    // cardContent changes the centre and keeps the footer.
    target.setCenter(content);
    target.setBottom(footer);
}

void cardContent(Card* card, QWidget* content) { required(card)->setCenter(content); }

std::unique_ptr<Collapse> collapse(const QString& title) { return std::make_unique<Collapse>(title, adapterHost()); }

void collapseContent(Collapse* collapse, QWidget* content) { required(collapse)->setContent(content); }

std::unique_ptr<ValueLink<bool>> collapseExpanded(Collapse* collapse) {
    Collapse& target = *required(collapse);
    return std::make_unique<ValueLink<bool>>(&target, &target.expandedProperty());
}

std::unique_ptr<Statistic> statistic(const QString& title, std::int64_t value) {
    return std::make_unique<Statistic>(title, StatisticNumber(value));
}

void statisticValue(Statistic* statistic, std::int64_t value) {
    required(statistic)->valueProperty().set(StatisticNumber(value));
}

std::unique_ptr<Badge> badge() { return std::make_unique<Badge>(adapterHost()); }

void badgeContent(Badge* badge, QWidget* content) { required(badge)->setContent(content); }

void avatarSource(Avatar* avatar, const ImageLoader& loader, const QString& url) {
    Avatar& target = *required(avatar);
    PropertyMap& properties = NodeExtension::of(target).properties();
    // Null means no address was stored yet, so the first call goes on to load. The loader is not
    // compared: the same address with another loader returns here too.
    if (const QString* last = properties.get(avatarSourceKey); last != nullptr && *last == url) {
        return;
    }
    // What is kept is the address asked for, not the outcome: it is stored before setSource()
    // runs, so repeating the call starts no second attempt.
    properties.put(avatarSourceKey, url);
    target.setSource(loader, url);
}

std::unique_ptr<ValueLink<Calendar::Value>> calendarValue(Calendar* calendar) {
    Calendar& target = *required(calendar);
    return std::make_unique<ValueLink<Calendar::Value>>(&target, &target.valueProperty());
}

std::unique_ptr<ValueLink<YearMonth>> calendarMonth(Calendar* calendar) {
    Calendar& target = *required(calendar);
    return std::make_unique<ValueLink<YearMonth>>(&target, &target.displayedMonthProperty());
}

void tagOnClose(Tag* tag, std::function<void()> action) { required(tag)->setCloseAction(std::move(action)); }

void descriptions(Descriptions* grid, const std::vector<QString>& labels, const std::vector<QWidget*>& values) {
    rebuildRows(*required(grid), labels, values, "labels and values differ");
}

void timeline(Timeline* timeline, const std::vector<QString>& times, const std::vector<QWidget*>& values) {
    rebuildRows(*required(timeline), times, values, "times and values differ");
}

void carouselSlides(Carousel* carousel, const std::vector<QWidget*>& slides) {
    ObservableList<QWidget*>& shown = required(carousel)->getSlides();
    // Compared by pointer and order: with a, b on show, a call with a, b does nothing, while b, a
    // replaces the list.
    if (shown.items() != slides) {
        shown.setAll(slides);
    }
}

}  // namespace vesk::ui::component
