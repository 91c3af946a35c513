/*
 * Exercises the single controls as a user and as code would: clicks, presses and setters go in,
 * and the tests read back the control's own state, the matching Qt state and the style classes.
 * Several controls keep a value of their own beside the one Qt holds, so many checks look at both
 * to catch them drifting apart. Scale, translation, opacity, pseudo-classes and layout
 * participation are read through NodeExtension. Most widgets belong to a window on the stack;
 * those handed in and out of slots are held by smart pointers, which relies on the slot releasing
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/alert.hpp"
#include "ui/component/button.hpp"
#include "ui/component/card.hpp"
#include "ui/component/checkbox.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/date_picker.hpp"
#include "ui/component/input.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/radio.hpp"
#include "ui/component/slider.hpp"
#include "ui/component/switch.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/toggle_group.hpp"

namespace vesk::ui::component {
namespace {

// Copies the list, so the result can be compared as a whole, order and duplicates included.
std::vector<std::string> classesOf(QWidget& widget) {
    const auto& list = NodeExtension::of(widget).styleClass();
    return {list.begin(), list.end()};
}

using Classes = std::vector<std::string>;

// A widget made as a child of `parent`.
template <typename Widget, typename... Arguments>
Widget* inside(QWidget* parent, Arguments&&... arguments) {
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    // The parent now owns the widget, so tests do not delete it. Qt leaves a reparented widget
    // hidden, which is why tests that need it visible call this before showing the window.
    widget->setParent(parent);
    return widget;
}

TEST(InputControls, CarryTheirStyleClassesOnce) {
    Input input;
    auto password = Input::password();
    auto area = Input::multiline();
    Checkbox box;
    Radio radio;
    Slider slider;
    EXPECT_EQ(classesOf(input), (Classes{"text-input", "text-field", "vesk-input"}));
    EXPECT_EQ(classesOf(*password), (Classes{"text-input", "text-field", "password-field", "vesk-input"}));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(classesOf(*area), (Classes{"text-input", "text-area", "vesk-input"}));
    EXPECT_EQ(classesOf(box), (Classes{"check-box", "vesk-checkbox"}));
    EXPECT_EQ(classesOf(radio), (Classes{"radio-button", "vesk-radio"}));
    EXPECT_EQ(classesOf(slider), (Classes{"slider", "vesk-slider"}));
    EXPECT_EQ(input.getText(), "");
}

TEST(InputControls, RadiosAreNotExclusiveOutsideAGroup) {
    QWidget window;
    auto* first = inside<Radio>(&window, "a");
    auto* second = inside<Radio>(&window, "b");
    // Qt makes radio buttons with the same parent exclusive by default; here both stay selected,
    // since exclusion is left to a ToggleGroup.
    first->setSelected(true);
    second->setSelected(true);
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(first->isChecked());
}

TEST(InputControls, RadiosOfAGroupExcludeEachOther) {
    QWidget window;
    auto* first = inside<Radio>(&window, "a");
    auto* second = inside<Radio>(&window, "b");
    auto group = std::make_unique<ToggleGroup>();
    // Selected before it joins: the group takes over the selection it finds when the radio is
    // added.
    second->setSelected(true);
    first->setToggleGroup(group.get());
    second->setToggleGroup(group.get());
    EXPECT_EQ(group->getSelectedToggle(), second);
    window.show();
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(second->isSelected());
    EXPECT_FALSE(second->isChecked());
    EXPECT_EQ(group->getSelectedToggle(), first);
    // Clicking the selected one keeps it; deselecting it in code empties the group.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->isSelected());
    first->setSelected(false);
    EXPECT_EQ(group->getSelectedToggle(), nullptr);
    second->setSelected(true);
    delete second;
    // The destroyed radio must leave both the selection and the member list, or the group would
    // keep a dangling pointer.
    EXPECT_EQ(group->getSelectedToggle(), nullptr);
    EXPECT_EQ(group->getToggles(), (std::vector<Radio*>{first}));
    // A group that ends lets its members go.
    group.reset();
    EXPECT_EQ(first->getToggleGroup(), nullptr);
    // The radio no longer has a group, so selecting it must not reach the one just destroyed.
    first->setSelected(true);
}

TEST(InputControls, TheCheckboxShowsIndeterminateAndAClickClearsIt) {
    QWidget window;
    auto* box = inside<Checkbox>(&window, "All");
    window.show();
    box->setIndeterminate(true);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(box->isSelected());
    // The selection changes underneath, but the box goes on showing the partial state while it is
    // indeterminate.
    box->setSelected(true);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    // One click ends the indeterminate state and also turns the selection from true to false; the
    // next click selects it again.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isIndeterminate());
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(box->checkState(), Qt::Checked);
}

TEST(InputControls, TheSliderKeepsItsDoubleValueWithinItsBounds) {
    Slider slider(0, 100, 150);
    // The starting value 150 lies above the maximum and is brought to 100, just as -3 is brought
    // to 0 below.
    EXPECT_EQ(slider.getValue(), 100.0);
    slider.setValue(-3);
    EXPECT_EQ(slider.getValue(), 0.0);
    slider.setValue(33.3);
    EXPECT_EQ(slider.getValue(), 33.3);
    // The integer position of the Qt slider is a fraction of the range: 33.3 of 100 is step 333,
    // while getValue returns the double itself.
    EXPECT_EQ(slider.QSlider::value(), 333);
    slider.setMax(20);
    // Lowering the maximum pulls the value 33.3 down to 20, which puts the position at the last
    // step.
    EXPECT_EQ(slider.getValue(), 20.0);
    EXPECT_EQ(slider.QSlider::value(), Slider::STEPS);
}

TEST(InputControls, TheSliderMarksAndLabelsItsMajorTicks) {
    Slider slider(0, 100, 40);
    const int plainHeight = slider.sizeHint().height();
    slider.setShowTickMarks(true);
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow);
    // The interval is in slider steps, not in units: 25 of a range of 100 is a quarter, or 250
    // steps.
    EXPECT_EQ(slider.tickInterval(), 250);
    slider.setShowTickLabels(true);
    EXPECT_EQ(slider.tickLabels(), (QStringList{"0", "25", "50", "75", "100"}));
    EXPECT_GT(slider.sizeHint().height(), plainHeight);
    slider.setMin(-10);
    slider.setMax(50);
    // The range is now 60, and 25 / 60 of the steps is 416.67, rounded to 417.
    EXPECT_EQ(slider.tickInterval(), 417);
    // After the minimum come the multiples of 25, not the minimum plus 25: that is why 0 follows
    // -10.
    EXPECT_EQ(slider.tickLabels(), (QStringList{"-10", "0", "25", "50"}));
    slider.setMin(0.5);
    EXPECT_EQ(slider.tickLabels(), (QStringList{"0.5", "25", "50"}));
    // A range finer than a unit shows its bounds.
    slider.setMax(0.75);
    EXPECT_EQ(slider.tickLabels(), (QStringList{"0.5", "0.75"}));
}

TEST(InputControls, TheDatePickerHoldsNoDateUntilOneIsSetOrPicked) {
    DatePicker picker;
    picker.setPromptText("Pick a day");
    EXPECT_EQ(classesOf(picker), (Classes{"combo-box-base", "date-picker", "vesk-date-picker"}));
    EXPECT_EQ(picker.getValue(), std::nullopt);
    EXPECT_EQ(picker.text(), "Pick a day");
    picker.setValue(QDate(2026, 3, 9));
    EXPECT_EQ(picker.date(), QDate(2026, 3, 9));
    // A date the user picks is the value; clearing the value shows the prompt.
    picker.QDateEdit::setDate(QDate(2026, 3, 10));
    EXPECT_EQ(picker.getValue(), QDate(2026, 3, 10));
    picker.setValue(std::nullopt);
    EXPECT_EQ(picker.text(), "Pick a day");
}

TEST(Button, LoadingSuppressesFiringAndShowsItsPseudoClass) {
    QWidget window;
    auto* button = inside<Button>(&window, "Save");
    window.show();
    int fired = 0;
    button->setOnAction([&] { ++fired; });
    EXPECT_EQ(classesOf(*button), (Classes{"button", "vesk-button"}));
    button->setLoading(true);
    EXPECT_TRUE(NodeExtension::of(*button).hasPseudoClass("loading"));
    QTest::mouseClick(button, Qt::LeftButton);
    button->fire();
    EXPECT_EQ(fired, 0);
    // Loading blocks the action without disabling the button.
    EXPECT_TRUE(button->isEnabled());
    button->setLoading(false);
    EXPECT_FALSE(NodeExtension::of(*button).hasPseudoClass("loading"));
    QTest::mouseClick(button, Qt::LeftButton);
    button->fire();
    // One from the click and one from fire; the two attempts while loading were dropped, not kept
    // for later.
    EXPECT_EQ(fired, 2);
}

// Qt style sheets carry no opacity: the button dims itself while loading
// in a themed scope, and follows the theme coming and going.
TEST(Button, LoadingDimsItInAThemedScope) {
    const auto button = std::make_unique<Button>("Save");
    // A reference to the live property, so each check below reads the current opacity.
    const Property<double>& opacity = NodeExtension::of(*button).opacity();
    ConfigProvider scope(ContentOwnership::EXTERNAL);
    scope.setContent(button.get());
    button->setLoading(true);
    // The scope has no theme yet, so loading alone does not dim.
    EXPECT_EQ(opacity.get(), 1.0);
    scope.setThemeCss("-vesk-canvas: #ffffff;");
    EXPECT_EQ(opacity.get(), Button::LOADING_OPACITY);
    button->setLoading(false);
    EXPECT_EQ(opacity.get(), 1.0);
    button->setLoading(true);
    scope.clearTheme();
    EXPECT_EQ(opacity.get(), 1.0);
    scope.setThemeCss("-vesk-canvas: #ffffff;");
    EXPECT_EQ(opacity.get(), Button::LOADING_OPACITY);
    // Out of the scope it is not dimmed.
    scope.setContent(nullptr);
    EXPECT_EQ(opacity.get(), 1.0);
}

TEST(Button, ShrinksWhileArmedAndAtOnceOnceClosed) {
    // Outside a window, and after close, the scale is written at once.
    QWidget window;
    auto* button = inside<Button>(&window, "Go");
    NodeExtension& extension = NodeExtension::of(*button);
    // The window has not been shown yet, so the scale can be checked right after the press without
    // waiting for an animation.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(extension.scaleX().get(), Button::PRESSED_SCALE);
    EXPECT_EQ(extension.scaleY().get(), Button::PRESSED_SCALE);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(extension.scaleX().get(), 1.0);
    window.show();
    // Closing twice is allowed. The window is visible by now, so the immediate scale below comes
    // from the close.
    button->close();
    button->close();
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(extension.scaleY().get(), Button::PRESSED_SCALE);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(extension.scaleY().get(), 1.0);
    EXPECT_EQ(extension.translateX().get(), 0.0);
}

TEST(Switch, MovesItsThumbSevenPixelsEitherSideOfTheCentre) {
    Switch toggle("Start at login");
    NodeExtension& thumb = NodeExtension::of(toggle.thumb());
    EXPECT_EQ(classesOf(toggle), (Classes{"toggle-button", "vesk-switch"}));
    EXPECT_EQ(classesOf(toggle.track()), Classes{"vesk-switch-track"});
    EXPECT_EQ(classesOf(toggle.thumb()), Classes{"vesk-switch-thumb"});
    EXPECT_EQ(thumb.translateX().get(), -7.0);
    // Taken while the switch is off, with the thumb at -7; switching on moves it to +7, so x grows
    // by 7 - (-7) = 14.
    const int centred = toggle.thumb().x();
    toggle.setSelected(true);
    EXPECT_EQ(thumb.translateX().get(), 7.0);
    EXPECT_EQ(toggle.thumb().x(), centred + 14);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(toggle.isSelected());
    EXPECT_EQ(thumb.translateX().get(), -7.0);
    EXPECT_EQ(toggle.accessibleName(), "Start at login");
    // A blank text would leave the control without a spoken name, so a general one takes its
    // place.
    EXPECT_EQ(Switch("  ").accessibleName(), "Switch");
}

// Counts the close events that reach it and accepts them when told to.
struct CloseCounter : QObject {
    int seen = 0;
    bool accept = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == Tag::CloseEvent::TYPE) {
            ++seen;
            if (accept) {
                // Accepting marks the event as handled, which is what stops its way up; the filter
                // itself does not swallow it.
                event->accept();
            }
        }
        // Returning true would keep the event from the watched widget, and the test would then
        // measure the filter and not the tag.
        return false;
    }
};

TEST(Tag, CloseSendsTheEventUpThenRunsTheAction) {
    QWidget window;
    auto* row = new QWidget(&window);
    auto* tag = inside<Tag>(row, "Connected");
    std::vector<std::string> order;
    CloseCounter atRow;
    CloseCounter atWindow;
    row->installEventFilter(&atRow);
    window.installEventFilter(&atWindow);
    tag->setCloseAction([&] { order.push_back("action"); });
    // isVisibleTo tells whether the button would show with its tag, so it works before the window
    // is shown; isVisible would be false either way.
    EXPECT_FALSE(tag->closeButton().isVisibleTo(tag));
    EXPECT_FALSE(NodeExtension::isManaged(tag->closeButton()));
    tag->setClosable(true);
    EXPECT_TRUE(tag->closeButton().isVisibleTo(tag));
    window.show();
    QTest::mouseClick(&tag->closeButton(), Qt::LeftButton);
    // The event climbs from the tag through the row to the window and is seen once at each.
    EXPECT_EQ(atRow.seen, 1);
    EXPECT_EQ(atWindow.seen, 1);
    EXPECT_EQ(order, std::vector<std::string>{"action"});
    // Accepted on the way, it goes no further; the action still runs.
    atRow.accept = true;
    tag->closeButton().click();
    EXPECT_EQ(atRow.seen, 2);
    // Accepted at the row, the event does not reach the window, whose count stays at 1.
    EXPECT_EQ(atWindow.seen, 1);
    EXPECT_EQ(order.size(), 2U);
    // Closing does not remove the tag from its parent; that is left to the action.
    EXPECT_EQ(tag->parentWidget(), row);
    EXPECT_EQ(std::string(Tag::CloseEvent::NAME), "VESK_TAG_CLOSE");
}

TEST(Card, TheTopSlotHoldsTheHeaderElseANonBlankTitle) {
    auto* content = new QWidget;
    Card card("", content);
    EXPECT_EQ(card.top(), nullptr);
    EXPECT_EQ(card.center(), content);
    EXPECT_EQ(classesOf(card), Classes{"vesk-card"});
    EXPECT_EQ(classesOf(card.titleLabel()), (Classes{"label", "vesk-card-title"}));
    card.setTitle("Proxy");
    EXPECT_EQ(card.top(), &card.titleLabel());
    // A title of blanks counts as none, so the slot becomes empty and does not hold an
    // empty-looking label.
    card.setTitle("   ");
    EXPECT_EQ(card.top(), nullptr);
    card.setTitle("Proxy");
    auto header = std::make_unique<QWidget>();
    card.setHeader(header.get());
    EXPECT_EQ(card.top(), header.get());
    // The title is stored even while the header covers it, and shows up when the header goes.
    card.setTitle("Renamed");
    EXPECT_EQ(card.top(), header.get());
    card.setHeader(nullptr);
    EXPECT_EQ(card.top(), &card.titleLabel());
    EXPECT_EQ(card.titleLabel().text(), "Renamed");
    // The released header has no parent, so its unique_ptr can delete it without the card doing so
    // as well.
    EXPECT_EQ(header->parentWidget(), nullptr);
}

TEST(Alert, DismissHidesItAndGivesItsPlaceBack) {
    // Outlives the window: it leaves the alert when replaced.
    auto first = std::make_unique<QWidget>();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* alert = new Alert("Saved", first.get());
    layout->addWidget(alert);
    window.show();
    EXPECT_EQ(classesOf(*alert), Classes{"vesk-card"});
    alert->setClosable(false);
    EXPECT_FALSE(alert->closeButton().isVisibleTo(alert));
    alert->setClosable(true);
    auto* replacement = new QWidget;
    alert->setContent(replacement);
    EXPECT_EQ(&alert->content(), replacement);
    // The replaced content is let go and not deleted, which its unique_ptr depends on.
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(alert->titleLabel().text(), "Saved");
    QTest::mouseClick(&alert->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(alert->isVisible());
    // Hidden and no longer managed, the alert takes no room in the layout; it still exists and
    // belongs to the window.
    EXPECT_FALSE(NodeExtension::isManaged(*alert));
    EXPECT_THROW(Alert("x", nullptr), base::MissingValueError);
}

}  // namespace
}  // namespace vesk::ui::component
