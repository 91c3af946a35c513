/*
 * Checks the protocol that ValueLink and SelectionLink share: an update writes to the control in
 * silence, a change on the control goes to the callback of the latest update, unbind stops the
 * reports until the next update, and close ends them for good. checkProtocol() walks one link
 * through these stages on a text field, a checkbox and a slider, each described by a LinkCase. The
 * stages build on each other, as the counts of writes and reports run on from one to the next. Two
 * further tests cover setters that write twice or throw, null arguments and the close action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/checkbox.hpp"
#include "ui/component/input.hpp"
#include "ui/component/slider.hpp"
#include "ui/component/value_link.hpp"

namespace vesk::ui::component {
namespace {

// One control under a link: the values a render writes, what one user edit
// does and the value it leaves.
template <typename T>
struct LinkCase {
    std::string name;
    std::function<QWidget*()> make;
    std::function<Property<T>&(QWidget&)> property;
    // `rendered` and `other` both have to differ from `edited`, or the edit and the later set()
    // would change nothing and no report would come. They may equal each other, as they do for the
    // checkbox.
    T rendered;
    T other;
    // Puts the control back to `rendered` before the edit, so that it ends at `edited` from any
    // state. Right after a render that first step changes nothing and so adds no report.
    std::function<void(QWidget&)> userEdit;
    T edited;
};

template <typename T>
void checkProtocol(const LinkCase<T>& c) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The layout hands the control to the window, which deletes it. The link is declared later
    // than the window and therefore goes first.
    QWidget* control = c.make();
    layout->addWidget(control);
    window.show();
    Property<T>& value = c.property(*control);
    int writes = 0;
    // Counts each change of the property, whether it comes from the link or from the user.
    value.addListener([&](const T&, const T&) { ++writes; });
    ValueLink<T> link(control, &value);
    std::vector<T> toF;
    std::vector<T> toG;
    const auto f = [&](const T& v) { toF.push_back(v); };
    const auto g = [&](const T& v) { toG.push_back(v); };

    // A render writes the binding's value and reports nothing.
    link.update(c.rendered, f);
    EXPECT_EQ(value.get(), c.rendered);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(toF.empty());

    // A user's edit reaches the last callback once.
    c.userEdit(*control);
    EXPECT_EQ(toF, std::vector<T>{c.edited});

    // The next render finds the control showing the value: no write, but g
    // receives from now on.
    link.update(c.edited, g);
    // One write came from the first render and one from the user's edit. A third would mean that
    // the link wrote a value already shown.
    EXPECT_EQ(writes, 2);
    value.set(c.other);
    EXPECT_EQ(toG, std::vector<T>{c.other});
    EXPECT_EQ(toF.size(), 1U);

    // After unbind nobody hears; a later update reports to its callback.
    link.unbind();
    c.userEdit(*control);
    EXPECT_EQ(toG.size(), 1U);
    link.update(c.rendered, f);
    c.userEdit(*control);
    EXPECT_EQ(toF, (std::vector<T>{c.edited, c.edited}));

    // Closed: nothing is reported, update and unbind fail, close again is nothing.
    link.close();
    c.userEdit(*control);
    value.set(c.other);
    EXPECT_EQ(toF.size(), 2U);
    try {
        link.update(c.rendered, f);
        ADD_FAILURE() << "update after close";
    } catch (const base::StateError& e) {
        // ValueLink fails with the message that speaks of a selection link, so the text is the
        // same for both kinds.
        EXPECT_EQ(base::messageOf(e), "Selection link is closed");
    }
    EXPECT_THROW(link.unbind(), base::StateError);
    link.close();
    EXPECT_EQ(&link.node(), control);
}

TEST(ValueLink, FollowsTheLinkProtocolOnRealControls) {
    checkProtocol(LinkCase<QString>{
        "text field", [] { return new Input(); },
        [](QWidget& w) -> Property<QString>& { return static_cast<Input&>(w).textProperty(); }, "a", "other",
        [](QWidget& w) {
            static_cast<Input&>(w).setText("a");
            w.setFocus();
            QTest::keyClick(&w, Qt::Key_End);
            QTest::keyClick(&w, Qt::Key_B);
        },
        "ab"});
    checkProtocol(LinkCase<bool>{
        "checkbox", [] { return new Checkbox("Enabled"); },
        [](QWidget& w) -> Property<bool>& { return static_cast<Checkbox&>(w).selectedProperty(); }, true, true,
        [](QWidget& w) {
            static_cast<Checkbox&>(w).setSelected(true);
            // The click is placed near the left edge, as QTest would otherwise aim at the centre
            // of the widget.
            QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(6, w.height() / 2));
        },
        false});
    checkProtocol(LinkCase<double>{
        "slider", [] { return new Slider(0, 50, 10); },
        [](QWidget& w) -> Property<double>& { return static_cast<Slider&>(w).valueProperty(); }, 20.0, 5.0,
        [](QWidget& w) {
            static_cast<Slider&>(w).setValue(20.0);
            w.setFocus();
            // End takes the slider to its maximum, which is why `edited` is 50.
            QTest::keyClick(&w, Qt::Key_End);
        },
        50.0});
}

TEST(SelectionLink, ASetterThatWritesTwiceReportsNothingAndItsFailurePropagates) {
    Input field;
    int reports = 0;
    bool fail = false;
    SelectionLink<QString> link(&field, &field.textProperty(), [&](const QString& text) {
        // The field changes twice within one update, first to empty and then to the text. Silence
        // has to cover the whole run of the setter, not just its first write.
        field.setText({});
        field.setText(text);
        if (fail) {
            throw base::ArgumentError(std::string("rejected"));
        }
    });
    link.update("abc", [&](const QString&) { ++reports; });
    EXPECT_EQ(field.getText(), "abc");
    EXPECT_EQ(reports, 0);
    fail = true;
    EXPECT_THROW(link.update("x", [&](const QString&) { ++reports; }), base::ArgumentError);
    // The guard came down with the failure: the user's edits are reported.
    field.setText("typed");
    EXPECT_EQ(reports, 1);
}

TEST(SelectionLink, RefusesNullsAndRunsItsCloseActionOnce) {
    Input field;
    EXPECT_THROW(SelectionLink<QString>(nullptr, &field.textProperty(), [](const QString&) {}), base::MissingValueError);
    EXPECT_THROW(SelectionLink<QString>(&field, nullptr, [](const QString&) {}), base::MissingValueError);
    EXPECT_THROW(ValueLink<QString>(&field, nullptr), base::MissingValueError);
    EXPECT_THROW((void)valueLinkText(nullptr), base::MissingValueError);
    int closes = 0;
    SelectionLink<QString> link(&field, &field.textProperty(), [](const QString&) {}, [&] { ++closes; });
    // The callback is required: an update without one fails, and the link can still be closed
    // afterwards.
    EXPECT_THROW(link.update("a", nullptr), base::MissingValueError);
    link.close();
    link.close();
    // The second close() must not run the action again.
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace vesk::ui::component
