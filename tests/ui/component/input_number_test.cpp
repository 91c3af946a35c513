/*
 * Checks the number field, which keeps a committed value apart from the draft text in its editor.
 * Typed text first passes a character filter, and Enter, leaving the field or an arrow key then
 * tries to turn the draft into the value. A draft that fails on Enter stays in the editor and is
 * marked invalid until the next edit. A scale, once set, rounds values before the bounds are
 * checked, and that order decides several of the cases below. Tests that type use a FocusWindow,
 * because leaving the field is itself an event the control reacts to.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <string>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include "focus_window.hpp"
#include "ui/component/input_number.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// Numbers are written as text so that their decimal places are exact: "1.50" is meant to keep its
// last zero.
Decimal d(const char* text) { return Decimal::parse(text); }

// Comparing this text also checks trailing zeros, which a comparison of the numbers alone would
// let pass.
std::string plain(const Decimal& value) { return value.toPlainString(); }

bool invalidShown(InputNumber& input) { return NodeExtension::of(input).hasPseudoClass("invalid"); }

using Window = testing::FocusWindow<InputNumber>;

// Replaces the editor's text by typing `text`.
void typeOver(const Window& window, const char* text) {
    // Clearing acts on the editor directly, while the keys go to the InputNumber, so the test also
    // relies on the control passing them on to its editor. Each key meets the filter on its own,
    // as with a real user.
    window.widget->getEditor().clear();
    QTest::keyClicks(window.widget, text);
}

TEST(InputNumber, ANewInputShowsZeroWithinAHundredPowersOfTen) {
    InputNumber input;
    EXPECT_EQ(input.getEditor().text(), "0");
    EXPECT_EQ(plain(input.getValue()), "0");
    EXPECT_EQ(plain(input.getStep()), "1");
    EXPECT_EQ(input.getMinimum(), d("-1E+100"));
    EXPECT_EQ(input.getMaximum(), d("1E+100"));
    // A scale of -1 means that none is set and values keep the decimal places they come with.
    EXPECT_EQ(input.getScale(), -1);
    EXPECT_TRUE(input.isDraftValid());
    EXPECT_TRUE(NodeExtension::of(input).styleClass().contains("vesk-input-number"));
    input.setValue(d("1E+100"));
    // The largest value is written out as a 1 and a hundred zeros, without an exponent, a form the
    // filter for typed text would refuse.
    EXPECT_EQ(input.getEditor().text(), "1" + QString(100, u'0'));
    EXPECT_THROW(input.setValue(d("1.1E+100")), base::ArgumentError);
}

TEST(InputNumber, RefusesBadBoundsValuesAndSteps) {
    // In turn: a minimum above the maximum, a value below the minimum, a value above the maximum,
    // a step of zero and a negative step. All five give the same message.
    for (const auto& [minimum, maximum, value, step] :
         {std::tuple{"1", "0", "0", "1"}, std::tuple{"0", "10", "-1", "1"}, std::tuple{"0", "10", "11", "1"},
          std::tuple{"0", "10", "5", "0"}, std::tuple{"0", "10", "5", "-1"}}) {
        try {
            InputNumber input(d(minimum), d(maximum), d(value), d(step));
            ADD_FAILURE() << minimum << " " << maximum << " " << value << " " << step;
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(base::messageOf(failure), "Invalid numeric bounds, initial value, or step");
        }
    }
    // NaN has no decimal form, so the conversion fails with its own error type instead of the one
    // for bad bounds.
    EXPECT_THROW(InputNumber(0.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 1.0), DecimalFormatError);
    // The double 0.1 becomes the decimal 0.1, not the long binary fraction that the double really
    // holds.
    EXPECT_EQ(plain(InputNumber(0.0, 1.0, 0.1, 0.1).getValue()), "0.1");
}

TEST(InputNumber, TheFilterLetsOnlyAPlainSignedDecimalIn) {
    // The filter has to accept unfinished text such as "-" or ".", or nobody could begin typing -5
    // or .5. Whether a draft is a number is decided only when it is committed.
    for (const char* text : {"", "-", ".", "-.", "12", "-12.", "-0.25", ".5", "007"}) {
        EXPECT_TRUE(InputNumber::acceptsText(text)) << text;
    }
    // The last two are digit characters outside ASCII, which the filter refuses as well.
    for (const char* text : {"1a", "+1", "1e5", "1,000", " 1", "1 ", "--1", "1-", "1.2.", "١", "¹"}) {
        EXPECT_FALSE(InputNumber::acceptsText(QString::fromUtf8(text))) << text;
    }
    // Typed keys: the offending character is refused, the rest stays.
    const Window window(new InputNumber);
    InputNumber& input = *window.widget;
    // In "1.2.3" the second point would make "1.2.", which the filter refuses. The 3 then follows
    // "1.2" and gives "1.23".
    for (const auto& [typed, shown] : {std::pair{"1a", "1"}, std::pair{"-1-", "-1"}, std::pair{"1.2.3", "1.23"},
                                       std::pair{"--5", "-5"}, std::pair{"1e5", "15"}}) {
        typeOver(window, typed);
        EXPECT_EQ(input.getEditor().text(), shown) << typed;
    }
}

TEST(InputNumber, EnterCommitsADraftThatParsesWithinTheBoundsAndMarksAnyOtherInvalid) {
    struct Case {
        int scale;
        const char* typed;
        const char* value;  // the value after Enter
        bool valid;
    };
    // Rounding is half up and comes before the bounds check. At scale 2, 100.005 becomes 100.01,
    // which is over 100 and fails, while -0.004 becomes zero and passes. At scale 0, 2.5 becomes
    // 3. A draft that fails leaves the value at 5.
    for (const Case& c : {Case{-1, "1.50", "1.50", true}, Case{2, "1.239", "1.24", true}, Case{0, "2.5", "3", true},
                          Case{-1, "-", "5", false}, Case{-1, ".", "5", false}, Case{-1, "-.", "5", false},
                          Case{-1, "", "5", false}, Case{-1, "101", "5", false}, Case{2, "100.005", "5", false},
                          Case{2, "-0.004", "0", true}}) {
        const Window window(new InputNumber(d("-100"), d("100"), d("5"), d("1")));
        InputNumber& input = *window.widget;
        if (c.scale >= 0) {
            input.setScale(c.scale);
            input.setValue(d("5"));
        }
        const QString before = input.getEditor().text();
        typeOver(window, c.typed);
        QTest::keyClick(&input, Qt::Key_Return);
        // compareTo() looks at the number only. At scale 2 the kept value is 5.00, which has to
        // match the "5" of the table.
        EXPECT_EQ(input.getValue().compareTo(d(c.value)), 0) << c.typed << " gave " << plain(input.getValue());
        EXPECT_EQ(input.isDraftValid(), c.valid) << c.typed;
        EXPECT_EQ(invalidShown(input), !c.valid) << c.typed;
        // A commit shows the value in plain text; a failed one keeps the draft.
        EXPECT_EQ(input.getEditor().text(), c.valid ? QString::fromStdString(plain(input.getValue())) : QString(c.typed))
            << c.typed;
    }
}

TEST(InputNumber, AnEditClearsTheInvalidMarkAndLeavingTheFieldRestoresTheValue) {
    const Window window(new InputNumber(d("-100"), d("100"), d("5"), d("1")));
    InputNumber& input = *window.widget;
    typeOver(window, "-");
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_FALSE(input.isDraftValid());
    // The draft is now "-1". The mark goes with the edit itself, before any new commit.
    QTest::keyClick(&input, Qt::Key_1);
    EXPECT_TRUE(input.isDraftValid());
    EXPECT_FALSE(invalidShown(input));
    typeOver(window, "-");
    QTest::keyClick(&input, Qt::Key_Return);
    // Losing the focus with a draft that does not convert drops the draft. The value shown is 5
    // and not -1, since "-1" was never committed.
    window.other->setFocus();
    EXPECT_EQ(input.getEditor().text(), "5");
    EXPECT_TRUE(input.isDraftValid());
    // Leaving the field with a good draft commits it.
    input.setFocus();
    typeOver(window, "7.5");
    window.other->setFocus();
    EXPECT_EQ(input.getValue(), d("7.5"));
}

TEST(InputNumber, SetValueRoundsToTheScaleAndChecksTheBounds) {
    InputNumber input(d("0"), d("10"), d("1"), d("1"));
    input.setScale(2);
    input.setValue(d("2.5"));
    EXPECT_EQ(input.getEditor().text(), "2.50");
    EXPECT_EQ(input.getValue(), d("2.50"));
    // 10.004 rounds to 10.00 and fits. 10.005 rounds to 10.01, passes the maximum of 10 and
    // throws, leaving the earlier value in place.
    input.setValue(d("10.004"));
    EXPECT_EQ(input.getValue(), d("10.00"));
    EXPECT_THROW(input.setValue(d("10.005")), base::ArgumentError);
    EXPECT_EQ(input.getValue(), d("10.00"));
    EXPECT_THROW(input.setValue(std::optional<Decimal>()), base::MissingValueError);
    EXPECT_THROW(input.setScale(-1), base::ArgumentError);

    InputNumber narrow(d("0"), d("0.5"), d("0.5"), d("1"));
    try {
        // Rounding 0.5 to no decimal places gives 1, above the maximum of 0.5. The failed call
        // must change nothing, so both the scale and the value are checked afterwards.
        narrow.setScale(0);
        ADD_FAILURE();
    } catch (const base::ArgumentError& failure) {
        EXPECT_EQ(base::messageOf(failure), "Rounded value outside bounds");
    }
    EXPECT_EQ(narrow.getScale(), -1);
    EXPECT_EQ(narrow.getValue(), d("0.5"));
}

TEST(InputNumber, StepsStopAtTheBoundsAtTheScale) {
    struct Case {
        const char* minimum;
        const char* maximum;
        const char* value;
        const char* step;
        int scale;
        int steps;
        const char* after;
    };
    // With a maximum of 100.005 and scale 2, 99.5 + 1 passes the maximum. The maximum itself would
    // round to 100.01, outside the bounds, so the step ends at 100.00, the largest two-place value
    // within them. The minimum of -100.005 mirrors this. Without a scale, three steps of 0.5 from
    // 1.25 give 2.75.
    for (const Case& c : {
             Case{"0", "100", "99.5", "1", -1, 1, "100"},      // past the maximum: the maximum itself
             Case{"0", "100", "0", "1", -1, -1, "0"},          // below the minimum: the minimum
             Case{"0", "100", "1.25", "0.5", -1, 3, "2.75"},   // the sum keeps the larger scale
             Case{"0", "100", "1", "0.125", 2, 1, "1.13"},     // rounded half up to the scale
             Case{"0", "100.005", "99.5", "1", 2, 1, "100.00"},  // a maximum off the scale: the last value at it
             Case{"-100.005", "0", "-99.5", "1", 2, -1, "-100.00"},
             Case{"0", "0.5", "0.4", "0.1", 0, 1, "0"},        // rounding would leave the bounds
             Case{"0", "10", "4", "2", -1, -2, "0"},
         }) {
        InputNumber input(d(c.minimum), d(c.maximum), d(c.value), d(c.step));
        if (c.scale >= 0) {
            input.setScale(c.scale);
        }
        auto& factory = input.getValueFactory();
        // The sign of `steps` only picks the direction; the factory gets a positive count either
        // way.
        if (c.steps >= 0) {
            factory.increment(c.steps);
        } else {
            factory.decrement(-c.steps);
        }
        EXPECT_EQ(plain(input.getValue()), c.after) << c.value << " by " << c.steps;
        EXPECT_EQ(input.getEditor().text(), c.after);
    }
}

TEST(InputNumber, ArrowKeysStepFromTheCommittedDraft) {
    const Window window(new InputNumber(d("0"), d("10"), d("1"), d("1")));
    InputNumber& input = *window.widget;
    QTest::keyClick(&input, Qt::Key_Up);
    EXPECT_EQ(plain(input.getValue()), "2");
    EXPECT_EQ(input.getEditor().text(), "2");
    typeOver(window, "9.5");
    // Up commits the draft 9.5 first and then steps: 10.5 is over the maximum, so the value is 10.
    // Had the step started from the old value 2, the result would be 3.
    QTest::keyClick(&input, Qt::Key_Up);
    EXPECT_EQ(plain(input.getValue()), "10");
    QTest::keyClick(&input, Qt::Key_Down);
    QTest::keyClick(&input, Qt::Key_Down);
    EXPECT_EQ(plain(input.getValue()), "8");
    // The arrow buttons step too.
    const auto arrows = input.findChildren<QToolButton*>();
    // The clicks below depend on the order of the children: the first button steps up, the second
    // down.
    ASSERT_EQ(arrows.size(), 2);
    QTest::mouseClick(arrows[0], Qt::LeftButton);
    EXPECT_EQ(plain(input.getValue()), "9");
    QTest::mouseClick(arrows[1], Qt::LeftButton);
    EXPECT_EQ(plain(input.getValue()), "8");
    // A draft that does not convert takes no step.
    typeOver(window, "-");
    QTest::keyClick(&input, Qt::Key_Up);
    EXPECT_EQ(plain(input.getValue()), "8");
    EXPECT_EQ(input.getEditor().text(), "-");
}

}  // namespace
}  // namespace vesk::ui::component
