#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "ui/component/avatar.hpp"
#include "ui/component/calendar.hpp"
#include "ui/component/card.hpp"
#include "ui/component/carousel.hpp"
#include "ui/component/collapse.hpp"
#include "ui/component/image_loader.hpp"
#include "ui/component/result.hpp"
#include "ui/component/segmented.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/time_picker.hpp"
#include "ui/component/value_link.hpp"

// The display adapter's factories, content setters and links: each a thin,
// fixed recipe over its component. Factories give the component a new, empty
// StackPane as content for the toolkit to fill. A null component is a null
// error.
namespace vesk::ui::component {

[[nodiscard]] std::unique_ptr<Card> card(const QString& title);
// Either may be null, which empties its slot.
void cardSlots(Card* card, QWidget* content, QWidget* footer);
// The card's content alone, as cardSlots sets it; null empties it.
void cardContent(Card* card, QWidget* content);
[[nodiscard]] std::unique_ptr<Collapse> collapse(const QString& title);
void collapseContent(Collapse* collapse, QWidget* content);
[[nodiscard]] std::unique_ptr<ValueLink<bool>> collapseExpanded(Collapse* collapse);
[[nodiscard]] std::unique_ptr<Statistic> statistic(const QString& title, std::int64_t value);
void statisticValue(Statistic* statistic, std::int64_t value);
[[nodiscard]] std::unique_ptr<Badge> badge();
// Replaces the badged content (required); the count stays on top.
void badgeContent(Badge* badge, QWidget* content);
// Loads the avatar's image from `url` through `loader` unless `url` is the
// source last asked for (kept in the avatar's property map), so a render
// with the same address loads nothing; a blank address shows the text.
void avatarSource(Avatar* avatar, const ImageLoader& loader, const QString& url);
// The selected date and the month shown: two independent links; setting the
// date does not move the month.
[[nodiscard]] std::unique_ptr<ValueLink<Calendar::Value>> calendarValue(Calendar* calendar);
[[nodiscard]] std::unique_ptr<ValueLink<YearMonth>> calendarMonth(Calendar* calendar);
// The action the tag's close button runs; an empty one removes it.
void tagOnClose(Tag* tag, std::function<void()> action);

// One row per index; lists of other sizes fail with "labels and values
// differ" before any row goes.
void descriptions(Descriptions* grid, const std::vector<QString>& labels, const std::vector<QWidget*>& values);
// One entry per index; lists of other sizes fail with "times and values
// differ" before any entry goes.
void timeline(Timeline* timeline, const std::vector<QString>& times, const std::vector<QWidget*>& values);
// Replaces the slides, in one change, only when they differ.
void carouselSlides(Carousel* carousel, const std::vector<QWidget*>& slides);

template <OptionValue T>
[[nodiscard]] std::unique_ptr<ValueLink<T>> segmentedValue(Segmented<T>* control) {
    if (control == nullptr) {
        throw base::MissingValueError();
    }
    return std::make_unique<ValueLink<T>>(control, &control->valueProperty());
}

}  // namespace vesk::ui::component
