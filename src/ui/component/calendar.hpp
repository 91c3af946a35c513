#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A month of a year; months run 1 to 12.
struct YearMonth {
    int year;
    int month;

    [[nodiscard]] static YearMonth of(QDate date) noexcept { return {date.year(), date.month()}; }
    [[nodiscard]] QDate firstDay() const { return {year, month, 1}; }
    [[nodiscard]] YearMonth plusMonths(int months) const noexcept;
    [[nodiscard]] bool operator==(const YearMonth&) const = default;
};

// One day cell of a month page.
struct CalendarDay {
    QDate date;
    bool today;
    bool outsideMonth;
    bool selected;
};

// What a calendar shows for a month: the heading ("LLLL yyyy": the
// stand-alone month name and the year), the seven short weekday names from
// the locale's first day of the week, and six weeks of days from the one on
// or before the 1st that begins a week.
struct MonthPage {
    QString heading;
    std::array<QString, 7> weekdays;
    std::array<CalendarDay, 42> days;
};

[[nodiscard]] MonthPage monthPage(YearMonth month, const QLocale& locale, QDate today,
                                  const std::optional<QDate>& selected);

// A month calendar that stays open ("vesk-calendar"): a header with "‹",
// the heading and "›" ("vesk-calendar-nav", "vesk-calendar-heading"), and a
// grid ("vesk-calendar-days") of the weekday names ("vesk-calendar-weekday")
// over 42 cells ("vesk-calendar-cell"), each a day button
// ("vesk-calendar-day", with "today", "outside-month", "selected") above an
// empty content pane ("vesk-calendar-content"). Clicking a day selects it.
// It follows the locale of its effective configuration until close().
class Calendar final : public Guarded<QWidget>, public Closeable {
public:
    using Value = std::optional<QDate>;

    // Selects today and shows its month.
    Calendar();

    [[nodiscard]] Property<Value>& valueProperty() noexcept { return value_; }
    [[nodiscard]] const Value& getValue() const noexcept { return value_.get(); }
    // Selects `date` and shows its month; none clears the selection and
    // keeps the month.
    void setValue(const Value& date);

    [[nodiscard]] Property<YearMonth>& displayedMonthProperty() noexcept { return displayedMonth_; }
    [[nodiscard]] YearMonth getDisplayedMonth() const noexcept { return displayedMonth_.get(); }
    void setDisplayedMonth(YearMonth month) { displayedMonth_.set(month); }
    void nextMonth() { setDisplayedMonth(getDisplayedMonth().plusMonths(1)); }
    void previousMonth() { setDisplayedMonth(getDisplayedMonth().plusMonths(-1)); }

    // Called for each day at every render; the widget it returns (none for
    // null) fills that day's content pane. An empty factory leaves the panes
    // empty.
    void setDayContentFactory(std::function<QWidget*(QDate)> factory);

    [[nodiscard]] QLabel& heading() const noexcept { return *heading_; }
    [[nodiscard]] QGridLayout& grid() const noexcept { return *grid_; }
    // The day button of cell `index` (0 to 41, row by row).
    [[nodiscard]] QWidget& dayButton(int index) const;

    // Stops following the configuration; the calendar still renders its own
    // changes.
    void close() override { connection_.close(); }

private:
    void render();

    Property<Value> value_;
    Property<YearMonth> displayedMonth_;
    std::function<QWidget*(QDate)> dayContent_;
    QWidget* days_;
    QGridLayout* grid_;
    QLabel* heading_;
    ConfigurationConnection connection_{this, [this] { render(); }};
};

}  // namespace vesk::ui::component
