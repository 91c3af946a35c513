/*
 * Checks the calendar in two layers: monthPage, which computes the heading, weekday names and 42
 * day cells of a month, and the Calendar widget, which shows them in a grid seven columns wide.
 * The page tests pass in a fixed month and a fixed today, so they do not depend on the current
 * date. In the widget, the selected value and the displayed month are separate state, and the
 * tests check which calls move one without the other. The locale comes from the ConfigProvider
 * around the calendar and is followed until the calendar is closed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "ui/component/calendar.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// Copies the names into a vector, the type of the expected lists, so that one comparison covers
// their number and order.
std::vector<QString> weekdays(const MonthPage& page) { return {page.weekdays.begin(), page.weekdays.end()}; }

bool hasClass(QWidget& widget, const char* name) { return NodeExtension::of(widget).styleClass().contains(name); }

// All settings but the locale are fixed, so a change seen after setConfig comes from the locale
// alone.
ComponentConfig withLocale(const QLocale& locale) {
    return {"System", 14, ComponentConfig::Density::STANDARD, 6, true, locale};
}

// February 2026 begins on a Sunday and has 28 days.
constexpr YearMonth FEBRUARY{2026, 2};
const QDate TODAY(2026, 2, 11);

TEST(MonthPage, FollowsTheLocalesWeekStartNamesAndMonthName) {
    struct Case {
        QLocale locale;
        QString heading;
        std::vector<QString> weekdays;
        QDate firstCell;
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale cn(QLocale::Chinese, QLocale::China);
    for (const Case& c : {
             // 1 February 2026 is a Sunday. Where the week starts on Sunday it is the first cell,
             // while the German week starts on Monday, so the page goes back six days to 26
             // January.
             Case{us, "February 2026", {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}, QDate(2026, 2, 1)},
             Case{de, "Februar 2026", {"Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa.", "So."}, QDate(2026, 1, 26)},
             Case{cn, "二月 2026", {"周日", "周一", "周二", "周三", "周四", "周五", "周六"}, QDate(2026, 2, 1)},
         }) {
        const MonthPage page = monthPage(FEBRUARY, c.locale, TODAY, std::nullopt);
        EXPECT_EQ(page.heading, c.heading) << c.locale.name().toStdString();
        EXPECT_EQ(weekdays(page), c.weekdays) << c.locale.name().toStdString();
        EXPECT_EQ(page.days[0].date, c.firstCell) << c.locale.name().toStdString();
        for (std::size_t i = 0; i < page.days.size(); ++i) {
            EXPECT_EQ(page.days[i].date, c.firstCell.addDays(static_cast<qint64>(i)));
            // Comparing the month number is enough here, as these 42 days reach no further than
            // January and March.
            EXPECT_EQ(page.days[i].outsideMonth, page.days[i].date.month() != 2);
            EXPECT_EQ(page.days[i].today, page.days[i].date == TODAY);
        }
    }
}

TEST(MonthPage, AFebruaryOnTheWeekStartFillsFourRowsAndTheNextMonthTheRest) {
    const MonthPage page = monthPage(FEBRUARY, QLocale(QLocale::English, QLocale::UnitedStates), TODAY, QDate(2026, 3, 2));
    for (std::size_t i = 0; i < 42; ++i) {
        // Cells 0 to 27 hold the 28 days of February, and cells 28 to 41 hold 1 to 14 March. The
        // selected 2 March is cell 29, so a day outside the month can carry the selection too.
        EXPECT_EQ(page.days[i].outsideMonth, i >= 28) << i;
        EXPECT_EQ(page.days[i].selected, page.days[i].date == QDate(2026, 3, 2)) << i;
    }
    EXPECT_EQ(page.days[41].date, QDate(2026, 3, 14));
    // A month that begins the day after the week start opens with the last
    // day of the month before.
    const MonthPage march = monthPage({2026, 3}, QLocale(QLocale::German, QLocale::Germany), TODAY, std::nullopt);
    // 1 March 2026 is a Sunday, the last day of a week that starts on Monday, so the page begins
    // six days earlier.
    EXPECT_EQ(march.days[0].date, QDate(2026, 2, 23));
    const MonthPage june = monthPage({2026, 6}, QLocale(QLocale::German, QLocale::Germany), TODAY, std::nullopt);
    // 1 June 2026 is a Monday, so no days of May come before it.
    EXPECT_EQ(june.days[0].date, QDate(2026, 6, 1));
}

TEST(YearMonth, StepsAcrossYears) {
    EXPECT_EQ((YearMonth{2026, 12}.plusMonths(1)), (YearMonth{2027, 1}));
    EXPECT_EQ((YearMonth{2026, 1}.plusMonths(-1)), (YearMonth{2025, 12}));
    // Going back 29 months is two years, to May 2024, and then five months more, which crosses
    // another year's end into December 2023.
    EXPECT_EQ((YearMonth{2026, 5}.plusMonths(-29)), (YearMonth{2023, 12}));
}

struct LocalisedCalendar {
    // Sets the locale and the month explicitly, so the widget tests see the same page on whatever
    // day they run. The provider owns the calendar, which is why nothing here deletes it.
    LocalisedCalendar() {
        provider.setConfig(withLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        provider.setContent(calendar);
        calendar->setDisplayedMonth(FEBRUARY);
    }
    ConfigProvider provider{ContentOwnership::OWNED};
    Calendar* calendar = new Calendar;
};

TEST(Calendar, StartsOnTodayAndRendersSevenNamesAndFortyTwoDays) {
    Calendar calendar;
    EXPECT_EQ(calendar.getValue(), QDate::currentDate());
    EXPECT_EQ(calendar.getDisplayedMonth(), YearMonth::of(QDate::currentDate()));
    EXPECT_TRUE(hasClass(calendar, "vesk-calendar"));
    // The seven weekday names and the 42 days make 49 cells.
    EXPECT_EQ(calendar.grid().count(), 49);
    int selected = 0;
    int today = 0;
    for (int i = 0; i < 42; ++i) {
        selected += hasClass(calendar.dayButton(i), "selected") ? 1 : 0;
        today += hasClass(calendar.dayButton(i), "today") ? 1 : 0;
    }
    // The 42 cells are consecutive days, so a date appears at most once on a page.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(today, 1);
}

TEST(Calendar, ClickingADayOfAnotherMonthSelectsItAndShowsItsMonth) {
    LocalisedCalendar fixture;
    Calendar& calendar = *fixture.calendar;
    EXPECT_EQ(calendar.heading().text(), "February 2026");
    // Cell 0 is 1 February, so cell 30 is 3 March, one of the trailing days.
    auto& day = static_cast<QPushButton&>(calendar.dayButton(30));
    EXPECT_EQ(day.text(), "3");
    EXPECT_TRUE(hasClass(day, "outside-month"));
    QTest::mouseClick(&day, Qt::LeftButton);
    EXPECT_EQ(calendar.getValue(), QDate(2026, 3, 3));
    EXPECT_EQ(calendar.getDisplayedMonth(), (YearMonth{2026, 3}));
    EXPECT_EQ(calendar.heading().text(), "March 2026");
    // The page now starts at 1 March, which moves the selected 3 March from cell 30 to cell 2.
    EXPECT_TRUE(hasClass(calendar.dayButton(2), "selected"));  // March 2026 begins on a Sunday

    calendar.setValue(std::nullopt);
    // Clearing the value removes the selection but leaves the displayed month where it was.
    EXPECT_EQ(calendar.getDisplayedMonth(), (YearMonth{2026, 3}));
    for (int i = 0; i < 42; ++i) {
        EXPECT_FALSE(hasClass(calendar.dayButton(i), "selected")) << i;
    }
    // A write to the property re-renders but keeps the month.
    calendar.valueProperty().set(QDate(2026, 5, 1));
    EXPECT_EQ(calendar.getDisplayedMonth(), (YearMonth{2026, 3}));
    // Stepping starts from the displayed month and not from the value: with 1 May selected and
    // March shown, the next month is April.
    calendar.nextMonth();
    EXPECT_EQ(calendar.heading().text(), "April 2026");
    calendar.previousMonth();
    calendar.previousMonth();
    EXPECT_EQ(calendar.heading().text(), "February 2026");
}

TEST(Calendar, TheDayContentFactoryFillsTheContentPanes) {
    LocalisedCalendar fixture;
    Calendar& calendar = *fixture.calendar;
    // A null return means that the day gets no extra content.
    calendar.setDayContentFactory([](QDate date) { return date.day() == 14 ? new QLabel("due") : nullptr; });
    const auto contentOf = [&](int index) -> QWidget& {
        // Row 0 holds the weekday names, so day cells start at row 1: index 41 is at row 1 + 41 /
        // 7 = 6, column 41 % 7 = 6. The second item in the cell's layout is the content pane.
        return *calendar.grid().itemAtPosition(1 + index / 7, index % 7)->widget()->layout()->itemAt(1)->widget();
    };
    // The 14th of February and of March are shown.
    for (int i = 0; i < 42; ++i) {
        const auto labels = contentOf(i).findChildren<QLabel*>();
        // The 14th of February is cell 13 and the 14th of March is cell 41. The other panes exist
        // as well but stay empty.
        EXPECT_EQ(labels.size(), i == 13 || i == 41 ? 1 : 0) << i;
        EXPECT_TRUE(hasClass(contentOf(i), "vesk-calendar-content"));
    }
}

TEST(Calendar, FollowsTheProvidersLocaleUntilClosed) {
    LocalisedCalendar fixture;
    Calendar& calendar = *fixture.calendar;
    fixture.provider.setConfig(withLocale(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_EQ(calendar.heading().text(), "Februar 2026");
    // A new locale changes the grid as well as the heading: with Monday first, the first cell
    // becomes 26 January.
    EXPECT_EQ(static_cast<QPushButton&>(calendar.dayButton(0)).text(), "26");
    calendar.close();
    calendar.close();
    fixture.provider.setConfig(withLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    // After closing, the provider's change to English no longer causes a render, so the German
    // heading stays.
    EXPECT_EQ(calendar.heading().text(), "Februar 2026");
    // Its own changes still render, in the locale in effect then.
    calendar.nextMonth();
    // In German this heading would read differently, so the text shows that the render read the
    // provider's current locale and not the one from the time of closing.
    EXPECT_EQ(calendar.heading().text(), "March 2026");
}

}  // namespace
}  // namespace vesk::ui::component
