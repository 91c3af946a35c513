/*
 * Checks the controls that pick a value: times, nested options, colours, date ranges, ratings,
 * slider ranges and suggested texts, along with the timeline. The usual pattern is to change one
 * side of a control, by setter, click or key, and then read the other, so that the value and the
 * child widgets are shown to agree. Refused input is often checked twice, for its failure and for
 * the state it must leave untouched. Listeners that count changes guard against a value being
 * reported again when nothing changed or when a control updates its own parts.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "base/failure.hpp"
#include "focus_window.hpp"
#include "ui/component/auto_complete.hpp"
#include "ui/component/cascader.hpp"
#include "ui/component/color_picker.hpp"
#include "ui/component/date_range_picker.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/rate.hpp"
#include "ui/component/slider_range.hpp"
#include "ui/component/time_picker.hpp"

namespace vesk::ui::component {
namespace {

// Runs `action`, expecting the failure `Failure` with `message`.
template <typename Failure, typename Action>
void expectFailure(Action&& action, const std::string& message) {
    // Catches `Failure` and types derived from it. A failure of another type passes through and
    // fails the test in the framework; an action that simply returns is recorded as a failure
    // here, and the test goes on.
    try {
        std::forward<Action>(action)();
        ADD_FAILURE() << "no failure, expected " << message;
    } catch (const Failure& failure) {
        EXPECT_EQ(base::messageOf(failure), message);
    }
}

// Time picker and timeline.

TEST(TimePicker, OffersTheTimesOfItsStep) {
    struct Case {
        int step;
        std::size_t count;
        QTime last;
    };
    // Times start at 00:00 and go on by the step while they stay within the day's 1440 minutes, so
    // the count is 1440 / step rounded up. For step 7 the last is 205 * 7 = 1435 minutes, 23:55,
    // which makes 206 entries; step 1440 leaves midnight alone.
    for (const Case& c : {Case{15, 96, QTime(23, 45)}, Case{7, 206, QTime(23, 55)}, Case{1440, 1, QTime(0, 0)},
                          Case{1, 1440, QTime(23, 59)}, Case{60, 24, QTime(23, 0)}}) {
        TimePicker picker(c.step);
        ASSERT_EQ(picker.items().size(), c.count) << c.step;
        EXPECT_EQ(picker.items().front(), QTime(0, 0));
        EXPECT_EQ(picker.items().back(), c.last) << c.step;
        EXPECT_EQ(picker.count(), static_cast<int>(c.count));
        EXPECT_EQ(picker.getMinuteStep(), c.step);
    }
    // The values next to the limits: a step must lie from 1 to 1440.
    for (const int step : {0, -1, 1441}) {
        expectFailure<base::ArgumentError>([step] { TimePicker picker(step); }, "Minute step outside range");
    }
    TimePicker picker(30);
    // The refused step must leave both the old step and its list: 1440 / 30 = 48 entries.
    expectFailure<base::ArgumentError>([&] { picker.setMinuteStep(1441); }, "Minute step outside range");
    EXPECT_EQ(picker.getMinuteStep(), 30);
    EXPECT_EQ(picker.items().size(), 48U);
    // Both ends of the allowed range are offered, so an hour in steps of 30 minutes gives three
    // times, not two.
    picker.setAllowedRange(QTime(9, 0), QTime(10, 0));
    EXPECT_EQ(picker.items(), (std::vector<QTime>{QTime(9, 0), QTime(9, 30), QTime(10, 0)}));
    expectFailure<base::ArgumentError>([&] { picker.setAllowedRange(QTime(11, 0), QTime(10, 0)); },
                                       "Earliest time is after latest");
}

TEST(TimePicker, ConvertsHoursAndMinutesStrictly) {
    TimePicker picker;
    EXPECT_EQ(TimePicker::toString(std::nullopt), "");
    // Seconds are cut off, not rounded: 10:30:45 still reads 10:30.
    EXPECT_EQ(TimePicker::toString(QTime(10, 30, 45)), "10:30");
    EXPECT_EQ(TimePicker::toString(QTime(0, 5)), "00:05");
    for (const auto& [text, time] : {std::pair{"09:30", QTime(9, 30)}, std::pair{"23:59", QTime(23, 59)},
                                     std::pair{"00:00", QTime(0, 0)}}) {
        EXPECT_EQ(picker.fromString(text), time) << text;
    }
    // Blank text is no error; it reads as "no time", the same as an absent value written out.
    for (const char* blank : {"", "   ", "\t"}) {
        EXPECT_EQ(picker.fromString(blank), std::nullopt);
    }
    // The form is two digits, a colon and two digits, with nothing around them, and within 00:00
    // to 23:59. The last text has the right shape in Arabic-Indic digits, which are refused too.
    for (const char* text : {"9:30", "09:3", "09.30", "24:00", "12:60", " 09:30", "09:30 ", "0930", "09:30:00", "ab:cd",
                             "٠٩:٣٠"}) {
        EXPECT_THROW((void)picker.fromString(QString::fromUtf8(text)), TimeParseError) << text;
    }
    picker.setAllowedRange(QTime(9, 0), QTime(17, 0));
    // These texts read well but lie one minute outside the range, so they fail with another type
    // than the unreadable ones. The limits themselves are allowed, as 17:00 shows.
    expectFailure<base::ArgumentError>([&] { (void)picker.fromString("08:59"); }, "Time outside allowed range");
    expectFailure<base::ArgumentError>([&] { (void)picker.fromString("17:01"); }, "Time outside allowed range");
    EXPECT_EQ(picker.fromString("17:00"), QTime(17, 0));
}

TEST(TimePicker, ATypedTimeCommitsAndOneThatDoesNotReadKeepsTheValue) {
    const testing::FocusWindow shown(new TimePicker(15));
    TimePicker& picker = *shown.widget;
    EXPECT_EQ(picker.lineEdit()->text(), "");
    // Replaces the whole text as a user would and commits it with Return.
    const auto type = [&](const char* text) {
        picker.lineEdit()->clear();
        QTest::keyClicks(picker.lineEdit(), text);
        QTest::keyClick(picker.lineEdit(), Qt::Key_Return);
    };
    type("09:30");
    EXPECT_EQ(picker.getValue(), QTime(9, 30));
    // The row follows from the step: 09:30 is 570 minutes, and 570 / 15 = 38.
    EXPECT_EQ(picker.currentIndex(), 38);
    // Lacks the leading zero, so it does not read. The value stays, and the field goes back to the
    // text of that value.
    type("9:45");
    EXPECT_EQ(picker.getValue(), QTime(9, 30));
    EXPECT_EQ(picker.lineEdit()->text(), "09:30");
    type("25:00");
    EXPECT_EQ(picker.getValue(), QTime(9, 30));
    type("10:07");
    EXPECT_EQ(picker.getValue(), QTime(10, 7));
    // A typed time need not be one of the steps. 10:07 is 607 minutes, which 15 does not divide,
    // so it becomes the value while no row is chosen.
    EXPECT_EQ(picker.currentIndex(), -1);
    // Leaving the field commits too; a blank text clears the value.
    QTest::keyClick(picker.lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(picker.lineEdit(), Qt::Key_Backspace);
    shown.other->setFocus();
    EXPECT_EQ(picker.getValue(), std::nullopt);
    picker.setValue(QTime(10, 30, 45));
    EXPECT_EQ(picker.lineEdit()->text(), "10:30");
    picker.setCurrentIndex(4);
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so the test
    // sends it by hand. Row 4 is 4 * 15 = 60 minutes, 01:00.
    emit picker.activated(4);
    EXPECT_EQ(picker.getValue(), QTime(1, 0));
}

TEST(Timeline, AddsEntriesInOrder) {
    Timeline timeline;
    timeline.add("09:00", new QLabel("first"));
    timeline.add("10:00", new QLabel("second"));
    ASSERT_EQ(timeline.layout()->count(), 2);
    for (int i = 0; i < 2; ++i) {
        QWidget& entry = *timeline.layout()->itemAt(i)->widget();
        EXPECT_TRUE(NodeExtension::of(entry).styleClass().contains("vesk-timeline-entry"));
        // An entry lays out its time first and its content second. The cast relies on the time
        // being shown in a QLabel.
        EXPECT_EQ(static_cast<QLabel*>(entry.layout()->itemAt(0)->widget())->text(), i == 0 ? "09:00" : "10:00");
        EXPECT_EQ(static_cast<QLabel*>(entry.layout()->itemAt(1)->widget())->text(), i == 0 ? "first" : "second");
    }
}

// Cascader.

using Path = Cascader::Path;
using Item = Cascader::Item;

// Three roots of different depth: Europe goes down two more levels through Germany, Asia one, and
// Oceania has no children. The sizes expected below are counted from this tree.
std::vector<Item> regions() {
    return {Item("eu", "Europe", {Item("de", "Germany", {Item("ber", "Berlin"), Item("muc", "Munich")}), Item("fr", "France")}),
            Item("as", "Asia", {Item("cn", "China")}), Item("oc", "Oceania")};
}

// Gives the number of options in each level now shown, from the left. {3, 2, 2} means three boxes:
// the roots, the children of Europe and those of Germany.
std::vector<int> levelSizes(const Cascader& cascader) {
    std::vector<int> sizes;
    for (const QComboBox* level : cascader.levels()) {
        sizes.push_back(level->count());
    }
    return sizes;
}

TEST(Cascader, ChoosingAnOptionShowsItsChildrenAndAnEarlierChoiceCutsTheRow) {
    Cascader cascader(regions());
    EXPECT_TRUE(NodeExtension::of(cascader).styleClass().contains("vesk-cascader"));
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3}));
    EXPECT_EQ(cascader.levels()[0]->currentIndex(), -1);
    // A level exists only after the one before it has a choice with children, so the three choices
    // have to be made in this order.
    cascader.levels()[0]->setCurrentIndex(0);
    cascader.levels()[1]->setCurrentIndex(0);
    cascader.levels()[2]->setCurrentIndex(1);
    EXPECT_EQ(cascader.getValue(), (Path{"eu", "de", "muc"}));
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3, 2, 2}));
    // Oceania has no children, so both later levels go, and with them their part of the path.
    cascader.levels()[0]->setCurrentIndex(2);
    EXPECT_EQ(cascader.getValue(), (Path{"oc"}));
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3}));
    EXPECT_TRUE(Cascader().levels().empty());
}

TEST(Cascader, SelectPathChecksTheWholePathBeforeItChangesAnything) {
    Cascader cascader(regions());
    cascader.selectPath({"eu", "de", "ber"});
    EXPECT_EQ(cascader.getValue(), (Path{"eu", "de", "ber"}));
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3, 2, 2}));
    EXPECT_EQ(cascader.levels()[2]->currentText(), "Berlin");
    // "cn" exists, but only below Asia.
    expectFailure<base::ArgumentError>([&] { cascader.selectPath({"eu", "cn"}); }, "Unknown path value: cn");
    // An absent value within a path matches no option and is written as "null" in the message.
    expectFailure<base::ArgumentError>([&] { cascader.selectPath({"eu", QVariant()}); }, "Unknown path value: null");
    // The first part, "eu", was valid in both refused paths. Path and levels are still the old
    // ones, so nothing is applied step by step.
    EXPECT_EQ(cascader.getValue(), (Path{"eu", "de", "ber"}));
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3, 2, 2}));
    // A path may stop early: Asia is chosen and its one child is offered without being chosen.
    cascader.selectPath({"as"});
    EXPECT_EQ(cascader.getValue(), (Path{"as"}));
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3, 1}));
    cascader.selectPath({});
    EXPECT_EQ(cascader.getValue(), Path{});
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3}));
    EXPECT_EQ(cascader.levels()[0]->currentIndex(), -1);
}

TEST(Cascader, NewItemsResetThePathAndTheFirstOfEqualValuesIsChosen) {
    Cascader cascader(regions());
    cascader.selectPath({"eu", "fr"});
    // The new items equal the old ones, and the path is reset all the same; it does not survive
    // because its values still exist.
    cascader.getItems().setAll(regions());
    EXPECT_EQ(cascader.getValue(), Path{});
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{3}));
    cascader.getItems().setAll({Item(1, "one"), Item(1, "uno", {Item(2, "two")})});
    // Both options have the value 1, but only the second has a child. Had it been chosen, a second
    // level would show and the sizes would be {2, 1}.
    cascader.selectPath({1});
    EXPECT_EQ(cascader.levels()[0]->currentText(), "one");
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{2}));
}

TEST(Cascader, AnOptionWithoutAValueIsNotChosen) {
    Cascader cascader({Item("a", "A", {Item(QVariant(), "none", {Item("x", "X")})})});
    cascader.selectPath({"a"});
    // Choosing the option without a value is undone: the box goes back to no choice, the path
    // keeps its length, and the child "X" gets no level.
    cascader.levels()[1]->setCurrentIndex(0);
    EXPECT_EQ(cascader.getValue(), (Path{"a"}));
    EXPECT_EQ(cascader.levels()[1]->currentIndex(), -1);
    EXPECT_EQ(levelSizes(cascader), (std::vector<int>{1, 1}));
}

TEST(CascaderItem, IsAValueWithItsTextForm) {
    const Item item("de", "Germany", {Item("ber", "Berlin")}, true);
    EXPECT_EQ(item, Item("de", "Germany", {Item("ber", "Berlin")}, true));
    // Differs from `item` in the last argument alone, which is false when left out, so the lazy
    // flag takes part in the comparison.
    EXPECT_NE(item, Item("de", "Germany", {Item("ber", "Berlin")}));
    EXPECT_EQ(item.toString(),
              "Item[value=de, label=Germany, children=[Item[value=ber, label=Berlin, children=[], lazy=false]], lazy=true]");
}

// Colour picker.

TEST(ColorPicker, JoinsTheSwatchsColourWithTheSlidersOpacity) {
    ColorPicker picker;
    EXPECT_EQ(picker.getValue(), QColor(Qt::white));
    EXPECT_EQ(picker.picker().getColor(), QColor(Qt::white));
    EXPECT_EQ(picker.opacitySlider().getValue(), 1.0);
    EXPECT_EQ(picker.opacitySlider().accessibleName(), "Opacity");

    picker.setValue(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    // The swatch holds the colour at full opacity, and the transparency is kept by the slider
    // alone.
    EXPECT_EQ(picker.picker().getColor(), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f));
    // QColor stores its channels as 16-bit integers, so 0.5 comes back slightly off; the steps are
    // about 0.000015, well within the tolerance.
    EXPECT_NEAR(picker.opacitySlider().getValue(), 0.5, 1e-4);
    EXPECT_NEAR(picker.getValue().alphaF(), 0.5, 1e-4);

    picker.opacitySlider().setValue(0.25);
    // rgb() leaves the alpha out, so the colour and the opacity can be checked apart.
    EXPECT_EQ(picker.getValue().rgb(), QColor::fromRgbF(0.2f, 0.4f, 0.6f).rgb());
    EXPECT_NEAR(picker.getValue().alphaF(), 0.25, 1e-4);

    // A colour picked with its own transparency takes the slider's instead.
    picker.picker().setColor(QColor(255, 0, 0, 10));
    EXPECT_EQ(picker.getValue().rgb(), QColor(255, 0, 0).rgb());
    EXPECT_NEAR(picker.getValue().alphaF(), 0.25, 1e-4);
    EXPECT_EQ(picker.picker().getColor(), QColor(255, 0, 0));

    int changes = 0;
    picker.valueProperty().addListener([&](const QColor&, const QColor&) { ++changes; });
    // Setting the present value must not call the listener. That the picker also updates its own
    // two controls must not show up as a change either.
    picker.setValue(picker.getValue());
    EXPECT_EQ(changes, 0);
    // A change at either control is one change of "value".
    picker.opacitySlider().setValue(0.75);
    picker.picker().setColor(QColor(0, 128, 0));
    EXPECT_EQ(changes, 2);
    const QColor before = picker.getValue();
    // An invalid QColor counts as a missing value. It is refused before the picker changes, which
    // the next check confirms.
    EXPECT_THROW(picker.setValue(QColor()), base::MissingValueError);
    EXPECT_EQ(picker.getValue(), before);
}

// Date range picker.

TEST(DateRange, RefusesAnInvertedPair) {
    expectFailure<base::ArgumentError>([] { DatePicker::DateRange(QDate(2026, 3, 2), QDate(2026, 3, 1)); },
                                       "Start is after end");
    // Either end may be absent, and the order is checked when both are there.
    EXPECT_EQ(DatePicker::DateRange(QDate(2026, 3, 1), std::nullopt).toString(), "DateRange[start=2026-03-01, end=null]");
    // A range of a single day is allowed; only a start after the end is refused.
    EXPECT_NO_THROW(DatePicker::DateRange(QDate(2026, 3, 1), QDate(2026, 3, 1)));
}

TEST(DateRangePicker, KeepsTheStartNoLaterThanTheEnd) {
    DatePicker::Range range;
    EXPECT_EQ(range.getValue(), DatePicker::DateRange());
    EXPECT_EQ(range.getStartPicker().getValue(), std::nullopt);
    // With neither date chosen there is no limit in either direction, however far the day.
    EXPECT_TRUE(range.getStartPicker().isSelectableDay(QDate(2999, 1, 1)));
    EXPECT_TRUE(range.getEndPicker().isSelectableDay(QDate(1900, 1, 1)));

    range.getEndPicker().setValue(QDate(2026, 3, 10));
    EXPECT_EQ(range.getValue(), DatePicker::DateRange(std::nullopt, QDate(2026, 3, 10)));
    EXPECT_TRUE(range.getStartPicker().isSelectableDay(QDate(2026, 3, 10)));
    // The chosen end limits the start from above, and the end day itself is still allowed: the
    // 10th is selectable and the 11th is not.
    EXPECT_FALSE(range.getStartPicker().isSelectableDay(QDate(2026, 3, 11)));
    EXPECT_TRUE(range.getStartPicker().isSelectableDay(QDate(2000, 1, 1)));
    // The pop-up takes the limit when the field opens it.
    range.show();
    DatePicker& start = range.getStartPicker();
    // Clicks 8 pixels from the right edge, where the field has its drop-down button, because the
    // limit is read when the calendar opens.
    QTest::mouseClick(&start, Qt::LeftButton, {}, QPoint(start.width() - 8, start.height() / 2));
    EXPECT_TRUE(start.calendarWidget()->isVisible());
    EXPECT_EQ(start.calendarWidget()->maximumDate(), QDate(2026, 3, 10));
    // Hides the pop-up so that it does not take the input of what follows.
    start.calendarWidget()->window()->hide();

    // The limit holds for choices in the calendar; a date set directly past it is accepted and
    // moves the other one. Start 12 March is after end 10 March, so the end becomes the 12th.
    range.getStartPicker().setValue(QDate(2026, 3, 12));
    EXPECT_EQ(range.getValue(), DatePicker::DateRange(QDate(2026, 3, 12), QDate(2026, 3, 12)));
    // The same rule the other way: an end of 1 March is before the start, so the start is moved
    // back to it.
    range.getEndPicker().setValue(QDate(2026, 3, 1));
    EXPECT_EQ(range.getValue(), DatePicker::DateRange(QDate(2026, 3, 1), QDate(2026, 3, 1)));
    EXPECT_FALSE(range.getEndPicker().isSelectableDay(QDate(2026, 2, 28)));
    // Clearing one date leaves the other as it is.
    range.getStartPicker().setValue(std::nullopt);
    EXPECT_EQ(range.getValue(), DatePicker::DateRange(std::nullopt, QDate(2026, 3, 1)));
}

TEST(DateRangePicker, AValueIsPushedIntoBothPickersAndAnAbsentOneIsRefused) {
    DatePicker::Range range;
    int reports = 0;
    int values = 0;
    range.getStartPicker().valueProperty().addListener([&](const auto&, const auto&) { ++reports; });
    range.valueProperty().addListener([&](const auto&, const auto&) { ++values; });
    const DatePicker::DateRange chosen(QDate(2026, 4, 1), QDate(2026, 4, 9));
    range.setValue(chosen);
    // Pushing the value into the pickers reports nothing back.
    EXPECT_EQ(values, 1);
    EXPECT_EQ(range.getStartPicker().getValue(), QDate(2026, 4, 1));
    EXPECT_EQ(range.getEndPicker().getValue(), QDate(2026, 4, 9));
    EXPECT_FALSE(range.getEndPicker().isSelectableDay(QDate(2026, 3, 31)));
    // Built anew but equal to the present value, so the start picker's listener stays at the
    // single report of the first change.
    range.setValue(DatePicker::DateRange(QDate(2026, 4, 1), QDate(2026, 4, 9)));
    EXPECT_EQ(reports, 1);
    expectFailure<base::ArgumentError>([&] { range.setValue(std::optional<DatePicker::DateRange>()); },
                                       "Range cannot be null");
    EXPECT_EQ(range.getValue(), chosen);
    EXPECT_EQ(range.getStartPicker().getValue(), QDate(2026, 4, 1));
    // An empty range is a real value, unlike the absent one refused above, and clears both
    // pickers.
    range.setValue(DatePicker::DateRange());
    EXPECT_EQ(range.getStartPicker().getValue(), std::nullopt);
    EXPECT_EQ(range.getEndPicker().getValue(), std::nullopt);
}

// Star rating.

std::vector<bool> stars(const Rate& rate) {
    // Stars are numbered from 1 to the maximum, so star k ends up at position k - 1 of the result.
    std::vector<bool> selected;
    for (int k = 1; k <= rate.getMaximum(); ++k) {
        selected.push_back(rate.star(k).isSelected());
    }
    return selected;
}

TEST(Rate, HasOneStarPerPointAndRefusesRatingsOutsideItsRange) {
    Rate rate(5);
    EXPECT_TRUE(NodeExtension::of(rate).styleClass().contains("vesk-rate"));
    EXPECT_EQ(rate.getValue(), 0);
    EXPECT_EQ(stars(rate), std::vector<bool>(5, false));
    EXPECT_EQ(rate.star(1).text(), "★");
    EXPECT_EQ(rate.star(2).accessibleName(), "Rate 2 of 5");
    EXPECT_FALSE(rate.valueProperty().isBound());
    EXPECT_EQ(Rate(1).getMaximum(), 1);
    for (const int maximum : {0, -3}) {
        expectFailure<base::ArgumentError>([maximum] { Rate invalid(maximum); }, "maximum must be positive");
    }
    // The rating is written through accept(), set() and setValue() in turn; each must light the
    // matching number of stars, and both ends of the range, 5 and 0, are allowed.
    rate.valueProperty().accept(5);
    EXPECT_EQ(stars(rate), std::vector<bool>(5, true));
    rate.valueProperty().set(0);
    EXPECT_EQ(stars(rate), std::vector<bool>(5, false));
    rate.setValue(3);
    // One above and one below the range, through two ways of writing. The rating of 3 and its
    // stars must outlast all four refusals.
    for (const int rating : {6, -1}) {
        expectFailure<base::ArgumentError>([&] { rate.valueProperty().accept(rating); }, "Rating outside range");
        expectFailure<base::ArgumentError>([&] { rate.setValue(rating); }, "Rating outside range");
    }
    EXPECT_EQ(rate.getValue(), 3);
    EXPECT_EQ(stars(rate), (std::vector<bool>{true, true, true, false, false}));
    int changes = 0;
    rate.valueProperty().addListener([&](int, int) { ++changes; });
    rate.valueProperty().accept(3);
    EXPECT_EQ(changes, 0);
}

TEST(Rate, AClickRatesTheClickedStarAndASecondClickKeepsIt) {
    Rate rate(5);
    rate.setValue(4);
    // Clicking star 2 while four are lit lowers the rating to 2; it does not switch off that one
    // star.
    QTest::mouseClick(&rate.star(2), Qt::LeftButton);
    EXPECT_EQ(rate.getValue(), 2);
    EXPECT_EQ(stars(rate), (std::vector<bool>{true, true, false, false, false}));
    // A toggle button would switch itself off on a second click. The star has to stay lit, since
    // the rating has not changed.
    QTest::mouseClick(&rate.star(2), Qt::LeftButton);
    EXPECT_EQ(rate.getValue(), 2);
    EXPECT_EQ(stars(rate), (std::vector<bool>{true, true, false, false, false}));
}

// Range slider.

TEST(SliderRange, RefusesBoundsAndValuesOutOfOrder) {
    Slider::Range range(0, 100, 20, 80);
    EXPECT_EQ(range.getStart(), 20.0);
    EXPECT_EQ(range.getEnd(), 80.0);
    EXPECT_EQ(range.startSlider().accessibleName(), "Range start");
    EXPECT_EQ(range.endSlider().accessibleName(), "Range end");
    // One track: the two thumbs lie over each other.
    range.resize(300, 40);
    // Applies the layout at once, since a widget that is not shown would otherwise not yet have
    // placed its children.
    range.layout()->activate();
    EXPECT_EQ(range.startSlider().geometry(), range.endSlider().geometry());
    EXPECT_EQ(range.startSlider().width(), 300);
    EXPECT_TRUE(NodeExtension::of(range).styleClass().contains("vesk-range-slider"));
    EXPECT_NO_THROW(Slider::Range(0, 100, 50, 50));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: values swapped, start under the minimum, end over the maximum, bounds swapped, and
    // a start that is not a number. Comparisons with NaN are false, so a check that merely looked
    // for wrong order would let it through.
    for (const auto& [minimum, maximum, start, end] :
         {std::tuple{0.0, 100.0, 80.0, 20.0}, std::tuple{0.0, 100.0, -1.0, 50.0}, std::tuple{0.0, 100.0, 50.0, 101.0},
          std::tuple{100.0, 0.0, 50.0, 50.0}, std::tuple{0.0, 100.0, nan, 50.0}}) {
        expectFailure<base::ArgumentError>([&] { Slider::Range invalid(minimum, maximum, start, end); }, "Invalid range");
    }
    for (const auto& [start, end] : {std::pair{30.0, 20.0}, std::pair{-1.0, 20.0}, std::pair{20.0, 101.0}, std::pair{nan, 1.0}}) {
        expectFailure<base::ArgumentError>([&] { range.setRange(start, end); }, "Invalid range");
    }
    EXPECT_EQ(range.getStart(), 20.0);
    EXPECT_EQ(range.getEnd(), 80.0);
    // Both values lie above the old end of 80. They are set together, so the new start is not held
    // back at the old end.
    range.setRange(90, 95);
    EXPECT_EQ(range.getStart(), 90.0);
    EXPECT_EQ(range.getEnd(), 95.0);
}

TEST(SliderRange, AThumbDraggedPastTheOtherIsHeldThere) {
    Slider::Range range(0, 100, 20, 80);
    // The qualified call sets the integer position of the plain QSlider, as dragging does, and not
    // a value from 0 to 100. Position 900 lies beyond the other thumb, so the start stops at 80.
    range.startSlider().QSlider::setValue(900);
    EXPECT_EQ(range.getStart(), 80.0);
    EXPECT_EQ(range.getEnd(), 80.0);
    range.setRange(20, 80);
    // On the same integer scale, position 100 lies below the start, so the end stops at 20.
    range.endSlider().QSlider::setValue(100);
    EXPECT_EQ(range.getEnd(), 20.0);
    EXPECT_EQ(range.getStart(), 20.0);
}

// A press takes the nearer thumb of the one track and drags it; past the
// other thumb it is held there.
TEST(SliderRange, APressMovesTheNearerThumb) {
    Slider::Range range(0, 100, 20, 80);
    range.resize(400, 40);
    range.show();
    QApplication::processEvents();
    const int y = range.height() / 2;
    // Left of the midpoint between the thumbs: the start one.
    QTest::mouseClick(&range, Qt::LeftButton, {}, QPoint(range.width() * 40 / 100, y));
    // The press is at 40 percent of the width, left of the midpoint (20 + 80) / 2 = 50. The exact
    // value depends on how the style draws the thumb, so the checks only bound it.
    EXPECT_GT(range.getStart(), 20.0);
    EXPECT_LT(range.getStart(), 50.0);
    EXPECT_EQ(range.getEnd(), 80.0);
    QTest::mouseClick(&range, Qt::LeftButton, {}, QPoint(range.width() - 1, y));
    EXPECT_EQ(range.getEnd(), 100.0);
    // A drag of the start thumb beyond the end is held at the end.
    QTest::mousePress(&range, Qt::LeftButton, {}, QPoint(0, y));
    EXPECT_EQ(range.getStart(), 0.0);
    // Built by hand so that the event carries the left button as held down. A move has no button
    // of its own, hence NoButton, and the receiver knows the drag by the held ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(range.width() - 1, y), range.mapToGlobal(QPointF(range.width() - 1, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&range, &move);
    QTest::mouseRelease(&range, Qt::LeftButton, {}, QPoint(range.width() - 1, y));
    EXPECT_EQ(range.getStart(), 100.0);
    EXPECT_EQ(range.getEnd(), 100.0);
    // Both at one place: a press before it takes the start thumb.
    QTest::mouseClick(&range, Qt::LeftButton, {}, QPoint(0, y));
    EXPECT_EQ(range.getStart(), 0.0);
    EXPECT_EQ(range.getEnd(), 100.0);
}

TEST(SliderRange, NewBoundsAreCheckedAndHoldBothValues) {
    Slider::Range range(0, 100, 20, 80);
    expectFailure<base::ArgumentError>([&] { range.setBounds(60, 50); }, "Invalid range");
    // Minimum 60 over maximum 50 is refused before either bound is set.
    EXPECT_EQ(range.startSlider().maxProperty().get(), 100.0);
    // The end of 80 is pulled down to the new maximum, while the start of 20 still fits and stays.
    range.setBounds(0, 50);
    EXPECT_EQ(range.getStart(), 20.0);
    EXPECT_EQ(range.getEnd(), 50.0);
    expectFailure<base::ArgumentError>([&] { range.setRange(20, 60); }, "Invalid range");
    // Both values lie below the new minimum and are raised to it, which leaves a range of no
    // width; that is allowed.
    range.setBounds(200, 300);
    EXPECT_EQ(range.getStart(), 200.0);
    EXPECT_EQ(range.getEnd(), 200.0);
    EXPECT_EQ(range.endSlider().minProperty().get(), 200.0);
}

// Auto-complete.

TEST(AutoComplete, OffersTheSuggestionsThatContainTheTextIgnoringCase) {
    const testing::FocusWindow shown(new AutoComplete);
    AutoComplete& field = *shown.widget;
    EXPECT_TRUE(NodeExtension::of(field).styleClass().contains("vesk-auto-complete"));
    QTest::keyClicks(field.lineEdit(), "BER");
    field.setSuggestions({"Berlin", "Bern", "Hamburg"});
    EXPECT_EQ(field.shownItems(), (std::vector<QString>{"Berlin", "Bern", "Hamburg"}));
    EXPECT_EQ(field.lineEdit()->text(), "BER");
    // Types a small "l", so the text is "BERl". It matches "Berlin" although the case differs, and
    // the text keeps the case it was typed in.
    QTest::keyClick(field.lineEdit(), Qt::Key_L);
    EXPECT_EQ(field.shownItems(), (std::vector<QString>{"Berlin"}));
    EXPECT_EQ(field.getText(), "BERl");
    QTest::keyClick(field.lineEdit(), Qt::Key_X);
    EXPECT_TRUE(field.shownItems().empty());
    field.lineEdit()->clear();
    // Each suggestion contains the empty text, so clearing the field brings all of them back.
    EXPECT_EQ(field.shownItems(), (std::vector<QString>{"Berlin", "Bern", "Hamburg"}));
    // Text set by the program filters just as typed text does, and is shown in the field.
    field.textProperty().set("burg");
    EXPECT_EQ(field.shownItems(), (std::vector<QString>{"Hamburg"}));
    EXPECT_EQ(field.lineEdit()->text(), "burg");
    // Choosing a suggestion makes it the text, which filters again.
    field.textProperty().set("");
    field.setCurrentIndex(1);
    EXPECT_EQ(field.getText(), "Bern");
    EXPECT_EQ(field.shownItems(), (std::vector<QString>{"Bern"}));
}

TEST(AutoComplete, LeavingTheWindowHidesTheDropDown) {
    QWidget window;
    auto* field = new AutoComplete;
    field->setParent(&window);
    window.show();
    field->setSuggestions({"a", "b"});
    // Loading and the open drop-down are both set up beforehand, so the checks below show that
    // leaving the window ends each of them.
    field->loadingProperty().set(true);
    field->showPopup();
    field->setParent(nullptr);
    EXPECT_FALSE(field->isLoading());
    EXPECT_FALSE(field->view()->isVisible());
    // Taken out of the window, the field has no parent to end it.
    delete field;
}

}  // namespace
}  // namespace vesk::ui::component
