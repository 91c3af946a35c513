/*
 * Computes a month page as plain data, then builds widgets from it. monthPage() takes locale,
 * today and selection as arguments and touches no widget; render() passes it the calendar's
 * current state and fills the grid with the result. Changes of the value, the displayed month, the
 * day content factory or the configuration all lead to render(), so a click only sets properties
 * and never edits cells itself.
 */
#include "ui/component/calendar.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/node_extension.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {
namespace {

// The button has no parent yet; the header's layout adopts it when it is added.
QPushButton* navigationButton(const QString& text) {
    auto* button = new QPushButton(text);
    NodeExtension::of(*button).styleClass().add("vesk-calendar-nav");
    return button;
}

}  // namespace

YearMonth YearMonth::plusMonths(int months) const noexcept {
    // Counts months from January of year 0. One month back from January 2024 gives 24287, which
    // splits into year 2023 and remainder 11, so December.
    const long long index = static_cast<long long>(year) * 12 + (month - 1) + months;
    // Integer division rounds toward zero, so negative indexes are rounded down by hand: -1 gives
    // year -1 and month 12, where plain division would give year 0 and month 0.
    const long long wholeYears = index >= 0 ? index / 12 : -((-index + 11) / 12);
    return {static_cast<int>(wholeYears), static_cast<int>(index - wholeYears * 12) + 1};
}

MonthPage monthPage(YearMonth month, const QLocale& locale, QDate today, const std::optional<QDate>& selected) {
    MonthPage page;
    page.heading = locale.standaloneMonthName(month.month, QLocale::LongFormat) + QLatin1Char(' ') +
                   QStringLiteral("%1").arg(month.year, 4, 10, QLatin1Char('0'));
    // Qt numbers the weekdays from Monday as 1 to Sunday as 7.
    const int firstWeekday = locale.firstDayOfWeek();
    for (int i = 0; i < 7; ++i) {
        // With Sunday (7) first, i = 0 gives 7 and i = 1 wraps to 1, Monday.
        page.weekdays[static_cast<std::size_t>(i)] = locale.dayName((firstWeekday - 1 + i) % 7 + 1, QLocale::ShortFormat);
    }
    const QDate first = month.firstDay();
    // Steps back to the start of the week. A 1st on Friday (5) in a week from Monday (1) goes back
    // 4 days. Adding 7 keeps the remainder from going negative: Monday with Sunday first gives 1.
    const QDate start = first.addDays(-((first.dayOfWeek() - firstWeekday + 7) % 7));
    // At most 6 leading days and 31 of the month make 37, so 42 cells hold any month.
    for (int i = 0; i < 42; ++i) {
        const QDate date = start.addDays(i);
        page.days[static_cast<std::size_t>(i)] =
            CalendarDay{date, date == today, YearMonth::of(date) != month, selected && date == *selected};
    }
    return page;
}

Calendar::Calendar()
    : value_(this, "value", QDate::currentDate()), displayedMonth_(this, "displayedMonth", YearMonth::of(QDate::currentDate())),
      days_(new QWidget), grid_(new QGridLayout(days_)), heading_(new QLabel) {
    auto& classes = NodeExtension::of(*this).styleClass();
    classes.add("vesk-calendar");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* previous = navigationButton(QStringLiteral("‹"));
    auto* next = navigationButton(QStringLiteral("›"));
    connectGuarded(previous, &QPushButton::clicked, this, [this] { previousMonth(); });
    connectGuarded(next, &QPushButton::clicked, this, [this] { nextMonth(); });
    NodeExtension::of(*heading_).styleClass().add("vesk-calendar-heading");
    heading_->setAlignment(Qt::AlignCenter);
    auto* header = new QWidget;
    NodeExtension::of(*header).styleClass().add("vesk-calendar-header");
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 10);
    headerRow->setSpacing(8);
    headerRow->addStretch();
    headerRow->addWidget(previous);
    headerRow->addWidget(heading_);
    headerRow->addWidget(next);
    headerRow->addStretch();

    NodeExtension::of(*days_).styleClass().add("vesk-calendar-days");
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(3);
    for (int column = 0; column < 7; ++column) {
        // Equal stretch shares the width evenly among the seven columns, whatever the cells
        // contain.
        grid_->setColumnStretch(column, 1);
    }

    auto* border = new QVBoxLayout(this);
    border->setContentsMargins(12, 12, 12, 12);
    border->setSpacing(0);
    border->addWidget(header);
    border->addWidget(days_);
    border->addStretch();

    value_.addListener([this](const Value&, const Value&) { render(); });
    displayedMonth_.addListener([this](YearMonth, YearMonth) { render(); });
    connection_.connect();
}

void Calendar::setValue(const Value& date) {
    // Each property has its own render listener, so picking a day of another month can render
    // twice, first with the old month still displayed.
    value_.set(date);
    if (date) {
        displayedMonth_.set(YearMonth::of(*date));
    }
}

void Calendar::setDayContentFactory(std::function<QWidget*(QDate)> factory) {
    dayContent_ = std::move(factory);
    // Applies the new factory to the month already on show.
    render();
}

QWidget& Calendar::dayButton(int index) const {
    if (index < 0 || index >= 42) {
        throw base::IndexError("Index " + std::to_string(index) + " out of bounds for length 42");
    }
    // Row 0 holds the weekday names, so index 9 is found in row 2, column 2.
    QLayoutItem* cell = grid_->itemAtPosition(1 + index / 7, index % 7);
    // Relies on render() adding the button to the cell's layout before the content pane.
    return *cell->widget()->layout()->itemAt(0)->widget();
}

void Calendar::render() {
    const QLocale locale = ConfigurationConnection::resolve(this).locale();
    // Today is read anew at each render, so past midnight the mark moves only with the next one.
    const MonthPage page = monthPage(getDisplayedMonth(), locale, QDate::currentDate(), getValue());
    heading_->setText(page.heading);

    // Every render builds the grid anew. The old cells go later, as the click
    // that led here may still be running in one of their buttons.
    for (QWidget* old : days_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        Util::discardLater(old);
    }
    for (int i = 0; i < 7; ++i) {
        auto* weekday = new QLabel(page.weekdays[static_cast<std::size_t>(i)]);
        NodeExtension::of(*weekday).styleClass().add("vesk-calendar-weekday");
        weekday->setAlignment(Qt::AlignCenter);
        grid_->addWidget(weekday, 0, i);
    }
    for (int i = 0; i < 42; ++i) {
        const CalendarDay& day = page.days[static_cast<std::size_t>(i)];
        auto* button = new QPushButton(QString::number(day.date.day()));
        auto& classes = NodeExtension::of(*button).styleClass();
        classes.add("vesk-calendar-day");
        if (day.today) {
            classes.add("today");
        }
        if (day.outsideMonth) {
            classes.add("outside-month");
        }
        if (day.selected) {
            classes.add("selected");
        }
        // The date is copied into the handler because the page ends with this call.
        connectGuarded(button, &QPushButton::clicked, this, [this, date = day.date] { setValue(date); });
        auto* content = new QWidget;
        NodeExtension::of(*content).styleClass().add("vesk-calendar-content");
        // The pane becomes the parent of the returned widget, which is discarded with its cell at
        // the next render, so the factory has to make a new widget for each call.
        if (QWidget* shown = dayContent_ ? dayContent_(day.date) : nullptr) {
            auto* stack = new QVBoxLayout(content);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->addWidget(shown);
        }
        auto* cell = new QWidget;
        NodeExtension::of(*cell).styleClass().add("vesk-calendar-cell");
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addWidget(content);
        // Top alignment keeps the day buttons of a week level when their content differs in
        // height.
        grid_->addWidget(cell, 1 + i / 7, i % 7, Qt::AlignTop);
    }
}

}  // namespace vesk::ui::component
