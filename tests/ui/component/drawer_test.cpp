/*
 * Drives a drawer in a real shown window and checks its placement, entry animation, theme,
 * keyboard focus and end of life. show() puts the scrim into the app's overlay and moves the focus
 * into the content. After Escape, a click beside the panel or the hiding of the window, the drawer
 * no longer shows and the hidden callback has run once. Hiding can be followed by another show(),
 * while closing is final. Most tests build a Scene, whose ManualClock holds the animation still
 * until advance() is called.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/closing_probe.hpp"
#include "ui/component/drawer.hpp"
#include "ui/component/manual_clock.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

using std::chrono::milliseconds;

// A field that counts the key presses it receives.
class CountingField final : public QLineEdit {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Counted on arrival, so a key that the drawer takes before the field leaves the number
        // unchanged.
        ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

// The drawer's content: three fields Tab reaches, and two it must not (one
// in a hidden box, one disabled).
struct Form {
    QWidget* root = new QWidget;
    CountingField* first = new CountingField;
    QLineEdit* second = new QLineEdit;
    QLineEdit* disabled = new QLineEdit;
    QWidget* hiddenBox = new QWidget;
    QLineEdit* last = new QLineEdit;
    Form() {
        auto* column = new QVBoxLayout(root);
        // The layout makes the fields children of the root, so handing over the root hands over
        // the whole form.
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(disabled);
        column->addWidget(hiddenBox);
        // This field is neither hidden nor disabled itself; its hidden parent alone puts it out of
        // reach of Tab.
        new QLineEdit(hiddenBox);
        column->addWidget(last);
        disabled->setEnabled(false);
        hiddenBox->hide();
    }
};

// A shown window whose page holds the anchor and a field focused before the
// drawer opens.
struct Scene {
    // The order of the members matters: the page exists before the app and the anchor that use it,
    // and the form and the clock before the drawer built from them.
    QWidget* page = new QWidget;
    App app{page};
    QWidget* anchor = new QWidget(page);
    QLineEdit* before = new QLineEdit(page);
    Form form;
    testing::ManualClock clock;
    Drawer drawer;
    int hidden = 0;

    explicit Scene(Side side = Side::RIGHT) : drawer(anchor, form.root, side, ContentOwnership::OWNED, &clock) {
        app.setThemeCss("-vesk-scrim: #00000073");
        app.resize(800, 500);
        app.show();
        // Gives the window a focused field before the drawer opens, so that there is one for the
        // focus to return to.
        before->setFocus();
        drawer.setOnHidden([this] { ++hidden; });
    }
    ~Scene() {
        // Closed while the anchor still lives. Deleting the page then takes the anchor and the
        // first field with it, before the members are destroyed.
        drawer.close();
        delete page;
    }

    [[nodiscard]] QWidget* focus() const { return app.focusWidget(); }
    void tab(Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // Sent to the focused widget, as a typed key would be, so the drawer has to catch it on
        // its way there.
        QTest::keyClick(focus(), Qt::Key_Tab, modifiers);
    }
};

TEST(Drawer, PlacesThePanelBySideAndEntersFromItsOffset) {
    struct Case {
        Side side;
        QRect bounds;
        QPoint offset;
    };
    // In the 800 x 500 window the right panel begins at 800 - 360 = 440, and the top and bottom
    // ones are centred at (800 - 360) / 2 = 220. The offset is the way the panel slides in: its
    // width of 360 from the sides, 240 from above or below.
    const Case cases[] = {
        {Side::LEFT, {0, 0, 360, 500}, {-360, 0}},
        {Side::RIGHT, {440, 0, 360, 500}, {360, 0}},
        {Side::TOP, {220, 0, 360, 500}, {0, -240}},
        {Side::BOTTOM, {220, 0, 360, 500}, {0, 240}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(name(testCase.side)));
        Scene scene(testCase.side);
        scene.drawer.show();
        ASSERT_TRUE(scene.drawer.isShowing());
        EXPECT_EQ(scene.drawer.scrim().parentWidget(), &scene.app.getOverlay());
        EXPECT_EQ(scene.drawer.scrim().geometry(), QRect(0, 0, 800, 500));
        NodeExtension& extension = NodeExtension::of(scene.drawer.panel());
        // The clock has not moved since show(), so the panel still stands at its full offset and
        // is transparent.
        EXPECT_EQ(extension.translateX().get(), testCase.offset.x());
        EXPECT_EQ(extension.translateY().get(), testCase.offset.y());
        EXPECT_EQ(extension.opacity().get(), 0.0);
        scene.clock.advance(milliseconds(240));
        EXPECT_EQ(scene.drawer.panel().geometry(), testCase.bounds);
        // A narrow window: the panel takes its width.
        EXPECT_EQ(Drawer::panelBounds(testCase.side, {300, 200}), QRect(0, 0, 300, 200));
    }
}

TEST(Drawer, TheScrimShowsTheThemesScrimColour) {
    Scene scene;
    // As a theme is written: every declaration ends with its semicolon.
    scene.app.setThemeCss("-vesk-scrim: #00000073;");
    scene.drawer.show();
    QImage backdrop(scene.drawer.scrim().size(), QImage::Format_ARGB32);
    // Starts transparent, so the pixel read below is what the scrim paints. Qt's own reading of
    // eight hex digits puts alpha first and would give an invisible colour with blue 0x73; the
    // theme's notation puts it last.
    backdrop.fill(Qt::transparent);
    scene.drawer.scrim().render(&backdrop, QPoint(), QRegion(), QWidget::DrawChildren);
    // Left of the panel: "#00000073" read as red, green, blue, alpha.
    EXPECT_EQ(backdrop.pixelColor(10, 10), QColor(0, 0, 0, 0x73));
}

TEST(Drawer, TakesTheAnchorsThemeAndFocusesTheFirstFieldOnce) {
    Scene scene;
    scene.drawer.show();
    // The Scene sets this theme without a closing semicolon, and it arrives here with one.
    EXPECT_EQ(scene.drawer.panel().getThemeCss(), "-vesk-scrim: #00000073;");
    EXPECT_TRUE(NodeExtension::of(scene.drawer.panel()).styleClass().contains("vesk-card"));
    EXPECT_EQ(NodeExtension::of(scene.drawer.scrim()).style().get(), "-fx-background-color: -vesk-scrim;");
    EXPECT_EQ(scene.focus(), scene.form.first);
    scene.clock.advance(milliseconds(100));
    // At 100 of 240 ms the entry is under way. A second show() must neither start it again, which
    // would change the opacity, nor add the scrim a second time.
    const double opacity = NodeExtension::of(scene.drawer.panel()).opacity().get();
    scene.drawer.show();
    EXPECT_EQ(NodeExtension::of(scene.drawer.panel()).opacity().get(), opacity);
    EXPECT_EQ(scene.app.getOverlay().children().count(&scene.drawer.scrim()), 1);
}

TEST(Drawer, TabAndShiftTabCycleThroughTheReachableFields) {
    Scene scene;
    scene.drawer.show();
    const Form& form = scene.form;
    // The focus starts on the first field. Tab passes over the disabled and the hidden one and
    // wraps from the last to the first.
    const std::vector<QWidget*> forwards{form.second, form.last, form.first, form.second};
    for (QWidget* expected : forwards) {
        scene.tab();
        EXPECT_EQ(scene.focus(), expected);
    }
    scene.tab(Qt::ShiftModifier);
    EXPECT_EQ(scene.focus(), form.first);
    // Qt usually reports a typed Shift+Tab as Key_Backtab, so this form has to step back as well.
    // From the first field it wraps to the last.
    QTest::keyClick(scene.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(scene.focus(), form.last);
    // From the scrim: Tab to the first, Shift+Tab to the last.
    scene.drawer.scrim().setFocus();
    scene.tab();
    EXPECT_EQ(scene.focus(), form.first);
    scene.drawer.scrim().setFocus();
    scene.tab(Qt::ShiftModifier);
    EXPECT_EQ(scene.focus(), form.last);
}

TEST(Drawer, WithoutFocusableFieldsKeepsTheFocusOnTheScrim) {
    Scene scene;
    Drawer empty(scene.anchor, new QWidget, Side::LEFT, ContentOwnership::OWNED, &scene.clock);
    empty.show();
    EXPECT_EQ(scene.focus(), &empty.scrim());
    // With no field to go to, Tab must still be held back, or the focus would move to the page
    // beneath.
    scene.tab();
    EXPECT_EQ(scene.focus(), &empty.scrim());
    empty.close();
}

TEST(Drawer, EscapeHidesItBeforeTheFieldSeesTheKeyAndTheFocusReturns) {
    Scene scene;
    scene.drawer.show();
    // The letter shows that the counter works. The count stays at 1 after Escape, so the field
    // never received that key.
    QTest::keyClick(scene.form.first, Qt::Key_A);
    QTest::keyClick(scene.form.first, Qt::Key_Escape);
    EXPECT_EQ(scene.form.first->presses, 1);
    EXPECT_FALSE(scene.drawer.isShowing());
    EXPECT_EQ(scene.drawer.scrim().parentWidget(), nullptr);
    EXPECT_EQ(scene.focus(), scene.before);
    EXPECT_EQ(scene.hidden, 1);
    // Hiding a drawer that is already hidden does not run the callback again.
    scene.drawer.hide();
    EXPECT_EQ(scene.hidden, 1);
    // The theme is followed only while showing.
    scene.app.setThemeCss("-vesk-scrim: black");
    EXPECT_EQ(scene.drawer.panel().getThemeCss(), "-vesk-scrim: #00000073;");
}

TEST(Drawer, AClickOnTheScrimHidesItAndOneOnThePanelDoesNot) {
    Scene scene(Side::LEFT);
    scene.drawer.show();
    scene.clock.advance(milliseconds(240));
    // Both clicks beside the form go to the scrim itself, so the position decides: x = 200 lies
    // within the left panel's 360 pixels, x = 600 does not.
    QTest::mouseClick(&scene.drawer.scrim(), Qt::LeftButton, {}, QPoint(200, 250));
    QTest::mouseClick(scene.form.second, Qt::LeftButton);
    EXPECT_TRUE(scene.drawer.isShowing());
    QTest::mouseClick(&scene.drawer.scrim(), Qt::LeftButton, {}, QPoint(600, 250));
    EXPECT_FALSE(scene.drawer.isShowing());
    EXPECT_EQ(scene.hidden, 1);
}

TEST(Drawer, FocusDoesNotReturnToAFieldThatLeftTheWindow) {
    Scene scene;
    scene.drawer.show();
    scene.before->setParent(nullptr);
    scene.drawer.hide();
    EXPECT_FALSE(scene.before->hasFocus());
    // Without a parent the field is no longer deleted with the page.
    delete scene.before;
}

TEST(Drawer, HidesWithItsWindowAndClosesWhenTheAnchorLeaves) {
    Scene scene;
    scene.drawer.show();
    scene.app.hide();
    EXPECT_FALSE(scene.drawer.isShowing());
    EXPECT_EQ(scene.hidden, 1);
    scene.app.show();
    scene.drawer.show();
    // Hiding the window left the drawer usable, as the second show() proves; losing the anchor
    // closes it for good. The callback runs in both cases, which makes two.
    scene.anchor->setParent(nullptr);
    EXPECT_FALSE(scene.drawer.isShowing());
    EXPECT_TRUE(scene.drawer.isClosed());
    EXPECT_EQ(scene.hidden, 2);
    EXPECT_EQ(vesk::testing::outcome([&] { scene.drawer.show(); }), "StateError: Drawer is closed");
    delete scene.anchor;
}

TEST(Drawer, RefusesToShowWithoutAHostOrAVisibleWindow) {
    QWidget plain;
    QWidget* inPlain = new QWidget(&plain);
    plain.show();
    // External content stays the test's.
    QWidget content;
    Drawer homeless(inPlain, &content, Side::TOP);
    EXPECT_EQ(vesk::testing::outcome([&] { homeless.show(); }),
              "StateError: Drawer requires an OverlayHost ancestor");

    App hidden(new QWidget, ContentOwnership::OWNED);
    QWidget otherContent;
    Drawer unseen(hidden.getContent(), &otherContent, Side::TOP);
    EXPECT_EQ(vesk::testing::outcome([&] { unseen.show(); }), "StateError: Drawer requires a visible window");
    // A window that was shown once and is hidden again is refused like one that was never shown.
    hidden.show();
    hidden.hide();
    EXPECT_EQ(vesk::testing::outcome([&] { unseen.show(); }), "StateError: Drawer requires a visible window");
    EXPECT_FALSE(unseen.isShowing());

    EXPECT_EQ(vesk::testing::outcome([&] { Drawer(nullptr, &content, Side::TOP); }), "MissingValueError");
    EXPECT_EQ(vesk::testing::outcome([&] { Drawer(inPlain, nullptr, Side::TOP); }), "MissingValueError");
    homeless.close();
    unseen.close();
    hidden.close();
}

TEST(Drawer, ClosesOwnedContentAndLeavesExternalContentOpen) {
    for (const ContentOwnership ownership : {ContentOwnership::OWNED, ContentOwnership::EXTERNAL}) {
        SCOPED_TRACE(std::string(name(ownership)));
        testing::CloseLog log;
        QWidget anchor;
        auto* content = new testing::ClosingWidget(nullptr, log, "content");
        {
            // The inner block destroys the drawer before the log is read. Two calls of close() and
            // the destructor together must close owned content exactly once and external content
            // not at all.
            Drawer drawer(&anchor, content, Side::LEFT, ownership);
            drawer.close();
            drawer.close();
        }
        EXPECT_EQ(log, ownership == ContentOwnership::OWNED ? testing::CloseLog{"content"} : testing::CloseLog{});
        if (ownership == ContentOwnership::EXTERNAL) {
            delete content;
        }
    }
}

}  // namespace
}  // namespace vesk::ui::component
