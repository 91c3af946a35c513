/*
 * Checks the links that write a value into an input control and report the changes made on it.
 * Most tests build a control, ask a factory function for its link and pass the link to
 * roundTrip(), which runs an update, a change on the control, a second update and a close in that
 * order. Since roundTrip() leaves the link closed, a further check on the same control either runs
 * before it or asks for a new link. The other tests cover refused values, the bounds of a slider
 * range, the submit action of the text field and null controls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <QtGui/QColor>
#include <QtWidgets/QLineEdit>

#include "base/failure.hpp"
#include "option_testing.hpp"
#include "ui/component/input_adapter.hpp"

namespace vesk::ui::component {
namespace {

// One input's round trip through its link: update() writes the value without
// reporting it, a change made on the control is reported once, and an update
// with what the control shows writes nothing.
template <typename Link, typename V>
void roundTrip(Link& link, const V& written, const std::function<V()>& shown, const std::function<void()>& change,
               const V& changed) {
    // Callers pass a `changed` that differs from `written`, so a report of the change cannot be
    // mistaken for an echo of the first update. Both callbacks append to this one list, which
    // makes its size the number of reports from the whole trip.
    std::vector<V> reports;
    link.update(written, [&](const V& value) { reports.push_back(value); });
    EXPECT_EQ(shown(), written);
    EXPECT_TRUE(reports.empty());
    change();
    // ASSERT rather than EXPECT: with no report, the function returns here instead of reading
    // reports[0] from an empty vector.
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], changed);
    link.update(changed, [&](const V& value) { reports.push_back(value); });
    EXPECT_EQ(reports.size(), 1U);
    // The callbacks hold a reference to the local `reports`, so the link has to stop reporting
    // before this function returns and the list is gone.
    link.close();
}

TEST(InputAdapterLinks, EveryPlainInputRoundTrips) {
    Checkbox box;
    auto checked = checkboxValue(&box);
    // The template arguments are spelled out because V cannot be deduced by matching a lambda
    // against std::function<V()>.
    roundTrip<ValueLink<bool>, bool>(*checked, true, [&] { return box.isSelected(); }, [&] { box.setSelected(false); }, false);
    Radio radio;
    auto radioLink = radioValue(&radio);
    roundTrip<ValueLink<bool>, bool>(*radioLink, true, [&] { return radio.isSelected(); }, [&] { radio.setSelected(false); }, false);
    Switch toggle;
    auto switchLink = switchValue(&toggle);
    roundTrip<ValueLink<bool>, bool>(*switchLink, true, [&] { return toggle.isSelected(); }, [&] { toggle.setSelected(false); }, false);
    toggle.close();

    DatePicker date;
    auto dateLink = dateValue(&date);
    roundTrip<ValueLink<DatePicker::Value>, DatePicker::Value>(
        *dateLink, QDate(2026, 1, 5), [&] { return date.getValue(); }, [&] { date.setValue(QDate(2026, 2, 1)); },
        QDate(2026, 2, 1));
    TimePicker time;
    auto timeLink = timeValue(&time);
    roundTrip<ValueLink<TimePicker::Value>, TimePicker::Value>(
        *timeLink, QTime(9, 30), [&] { return time.getValue(); }, [&] { time.setValue(QTime(10, 0)); }, QTime(10, 0));
    DatePicker::Range range;
    auto rangeLink = dateRangeValue(&range);
    // A range is one value to its link: moving from January to March changes both dates but has to
    // arrive as a single report.
    const DatePicker::DateRange january(QDate(2026, 1, 1), QDate(2026, 1, 31));
    const DatePicker::DateRange march(QDate(2026, 3, 1), QDate(2026, 3, 2));
    roundTrip<SelectionLink<DatePicker::DateRange>, DatePicker::DateRange>(
        *rangeLink, january, [&] { return range.getValue(); }, [&] { range.setValue(march); }, march);

    Mentions mentions;
    auto mentionsLink = mentionsValue(&mentions);
    roundTrip<ValueLink<QString>, QString>(*mentionsLink, QStringLiteral("hi @ann"), [&] { return mentions.getText(); },
                                          [&] { mentions.textProperty().set(QStringLiteral("bye")); },
                                          QStringLiteral("bye"));
    AutoComplete complete;
    auto completeLink = autoCompleteValue(&complete);
    // The link's node is the line edit inside the AutoComplete, not the AutoComplete itself.
    EXPECT_EQ(&completeLink->node(), complete.lineEdit());
    roundTrip<ValueLink<QString>, QString>(*completeLink, QStringLiteral("ber"),
                                          [&] { return complete.textProperty().get(); },
                                          [&] { complete.textProperty().set(QStringLiteral("berlin")); },
                                          QStringLiteral("berlin"));
}

TEST(InputAdapterLinks, NumbersRatingsAndSliders) {
    InputNumber number(Decimal(0), Decimal(100), Decimal(1), Decimal(1));
    auto numberLink = numberValue(&number);
    roundTrip<SelectionLink<Decimal>, Decimal>(*numberLink, Decimal(30), [&] { return number.valueProperty().get(); },
                                               [&] { number.setValue(Decimal(40)); }, Decimal(40));
    Rate rate;
    auto rateLink = rateValue(&rate);
    roundTrip<SelectionLink<int>, int>(*rateLink, 3, [&] { return rate.valueProperty().get(); },
                                       [&] { rate.valueProperty().accept(4); }, 4);
    // rateLink was closed by roundTrip(), and a closed link would fail for that reason alone. The
    // new link makes sure the failure comes from the value 9.
    auto refused = rateValue(&rate);
    EXPECT_THROW(refused->update(9, [](int) {}), base::ArgumentError);

    Slider slider(0, 100, 0);
    auto sliderLink = sliderValue(&slider);
    roundTrip<ValueLink<double>, double>(*sliderLink, 30.0, [&] { return slider.getValue(); },
                                         [&] { slider.setValue(40.0); }, 40.0);

    Slider::Range pair(0, 100, 10, 20);
    auto pairLink = sliderRangeValue(&pair);
    using Values = std::vector<double>;
    // A pair needs exactly two numbers, and one is refused. The check comes before the round trip,
    // which closes the link, and also shows that a refused update leaves the link usable.
    EXPECT_THROW(pairLink->update(Values{10.0}, [](const Values&) {}), base::ArgumentError);
    // Only the end slider moves, from 60 to 70, yet the report carries both ends: {30, 70}. The
    // first update also takes the start to 30, past the old end of 20, so the two values have to
    // land as a pair.
    roundTrip<DerivedLink<Values>, Values>(*pairLink, Values{30.0, 60.0}, [&] { return Values{pair.getStart(), pair.getEnd()}; },
                                           [&] { pair.endSlider().setValue(70.0); }, Values{30.0, 70.0});
}

TEST(InputAdapterLinks, RangeBoundsMoveOnlyAroundTheSelectedRange) {
    Slider::Range pair(0, 100, 40, 60);
    // The selection is 40 to 60, so bounds of 0 to 50 would cut off its end. The call throws and
    // the old maximum of 100 stays in force.
    EXPECT_THROW(sliderRangeBounds(&pair, 0, 50), base::ArgumentError);
    EXPECT_EQ(pair.endSlider().maxProperty().get(), 100.0);
    EXPECT_THROW(sliderRangeBounds(&pair, std::nan(""), 100), base::ArgumentError);
    // 10 to 80 still contains 40 to 60, so it is taken: the lower bound goes to the start slider
    // and the upper one to the end slider.
    sliderRangeBounds(&pair, 10, 80);
    EXPECT_EQ(pair.startSlider().minProperty().get(), 10.0);
    EXPECT_EQ(pair.endSlider().maxProperty().get(), 80.0);
}

TEST(InputAdapterLinks, ColoursAsText) {
    ColorPicker picker;
    picker.setValue(QColor::fromRgbF(1.0F, 0.5F, 0.0F, 1.0F));
    // The text is red, green, blue and then alpha, two hex digits each. Green 0.5 of 255 is 127.5,
    // which becomes 128, or 80 in hex. Qt's own text form with alpha puts the alpha first, so the
    // two cannot be swapped.
    EXPECT_EQ(colorHex(picker), QStringLiteral("#FF8000FF"));
    auto link = colorHexValue(&picker);
    // The last two digits of #FF000080 are a half transparent alpha that has to survive the way
    // into the picker and back. QColor(0, 0, 255) has no alpha given and is opaque, hence the FF
    // at the end of the report.
    roundTrip<DerivedLink<QString>, QString>(*link, QStringLiteral("#FF000080"), [&] { return colorHex(picker); },
                                            [&] { picker.setValue(QColor(0, 0, 255)); }, QStringLiteral("#0000FFFF"));
    auto again = colorHexValue(&picker);
    EXPECT_THROW(again->update(QStringLiteral("not a colour"), [](const QString&) {}), base::ArgumentError);
}

TEST(InputAdapterLinks, CascaderPathAndSelect) {
    Cascader cascader({Cascader::Item(QStringLiteral("eu"), QStringLiteral("Europe"),
                                      {Cascader::Item(QStringLiteral("de"), QStringLiteral("Germany"))})});
    auto pathLink = cascaderPath(&cascader);
    // A path lists the ids from the root item down to the chosen one, here "eu" and then its child
    // "de".
    const Cascader::Path path{QStringLiteral("eu"), QStringLiteral("de")};
    std::vector<Cascader::Path> reports;
    pathLink->update(path, [&](const Cascader::Path& value) { reports.push_back(value); });
    EXPECT_EQ(cascader.getValue(), path);
    EXPECT_TRUE(reports.empty());

    Select<testing::Option> select(ObservableList<testing::Option>::make({QStringLiteral("a"), QStringLiteral("b")}));
    auto selectLink = selectValue(&select);
    roundTrip<ValueLink<testing::Option>, testing::Option>(
        *selectLink, QStringLiteral("a"), [&] { return select.getValue(); },
        [&] { select.setValue(QStringLiteral("b")); }, QStringLiteral("b"));
}

TEST(InputAdapterLinks, TheTextFieldLinksItsTextAndRunsItsSubmitAction) {
    Input input;
    auto link = inputValue(&input);
    EXPECT_EQ(&link->node(), &input);
    // The qualified call goes straight to QLineEdit::setText, so the report has to come from the
    // text itself changing and not from a setter of Input.
    roundTrip<ValueLink<QString>, QString>(
        *link, QStringLiteral("relay"), [&] { return input.getText(); }, [&] { input.QLineEdit::setText("agent"); },
        QStringLiteral("agent"));

    int submits = 0;
    inputSubmit(&input, [&] { ++submits; });
    emit input.returnPressed();
    EXPECT_EQ(submits, 1);
    // An empty function takes the earlier action away: the second returnPressed leaves the count
    // at 1.
    inputSubmit(&input, {});
    emit input.returnPressed();
    EXPECT_EQ(submits, 1);
    EXPECT_THROW(inputSubmit(nullptr, [] {}), base::MissingValueError);
}

TEST(InputAdapterLinks, ANullControlMakesNoLink) {
    // The templated makers name testing::Option because nullptr gives the compiler nothing to
    // deduce the option type from.
    const std::vector<std::function<void()>> makers = {
        [] { (void)checkboxValue(nullptr); },     [] { (void)radioValue(nullptr); },
        [] { (void)switchValue(nullptr); },       [] { (void)dateValue(nullptr); },
        [] { (void)timeValue(nullptr); },         [] { (void)dateRangeValue(nullptr); },
        [] { (void)mentionsValue(nullptr); },     [] { (void)autoCompleteValue(nullptr); },
        [] { (void)numberValue(nullptr); },       [] { (void)rateValue(nullptr); },
        [] { (void)sliderValue(nullptr); },       [] { (void)sliderRangeValue(nullptr); },
        [] { (void)colorHexValue(nullptr); },     [] { (void)cascaderPath(nullptr); },
        [] { (void)selectValue<testing::Option>(nullptr); },
        [] { (void)multipleValue<testing::Option>(nullptr); },
        [] { (void)transferValue<testing::Option>(nullptr); },
        [] { (void)treeSelectValue<testing::Option>(nullptr); },
        [] { sliderRangeBounds(nullptr, 0, 1); },  [] { (void)inputValue(nullptr); },
    };
    for (const auto& make : makers) {
        // EXPECT_THROW also accepts types derived from the one named, so each maker may throw its
        // own kind of Failure.
        EXPECT_THROW(make(), base::Failure);
    }
}

}  // namespace
}  // namespace vesk::ui::component
