#include "ui/component/display_factories.hpp"

#include <string>
#include <utility>

#include "base/failure.hpp"
#include "ui/component/required.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

std::unique_ptr<Card> card(const QString& title) { return std::make_unique<Card>(title, new StackPane); }

void cardSlots(Card* card, QWidget* content, QWidget* footer) {
    Card& target = *required(card);
    target.setCenter(content);
    target.setBottom(footer);
}

std::unique_ptr<Collapse> collapse(const QString& title) { return std::make_unique<Collapse>(title, new StackPane); }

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

std::unique_ptr<Badge> badge() { return std::make_unique<Badge>(new StackPane); }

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
    Descriptions& target = *required(grid);
    if (labels.size() != values.size()) {
        throw base::ArgumentError(std::string("labels and values differ"));
    }
    target.clear();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        target.add(labels[i], values[i]);
    }
}

void carouselSlides(Carousel* carousel, const std::vector<QWidget*>& slides) {
    ObservableList<QWidget*>& shown = required(carousel)->getSlides();
    if (shown.items() != slides) {
        shown.setAll(slides);
    }
}

}  // namespace vesk::ui::component
