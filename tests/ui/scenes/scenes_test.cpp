/*
 * Renders scenes of the component library in a light and a dark theme, writes the pictures as PNG
 * files and checks some states and sampled colours on the way. The usual path is to build a fresh
 * scene for a theme, put it in a themed window, show it, let events run and save a snapshot.
 * Pop-ups that are windows of their own are not part of a grab of the main window, so those tests
 * grab each window apart and paint them into one picture by their global positions. All of them
 * take their target path from sceneFile().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>

#include "ui/component/app.hpp"
#include "ui/component/button.hpp"
#include "ui/component/card.hpp"
#include "ui/component/drawer.hpp"
#include "ui/component/image.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/message.hpp"
#include "ui/component/modal.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/popover.hpp"
#include "ui/component/popup_shadow.hpp"
#include "ui/component/style_resolver.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/util.hpp"
#include "ui/component/tooltip.hpp"
#include "ui/scenes/controls_scene.hpp"
#include "ui/scenes/display_scene.hpp"
#include "ui/scenes/navigation_scene.hpp"
#include "ui/scenes/option_scene.hpp"
#include "ui/scenes/overlay_scene.hpp"
#include "ui/scenes/pickers_scene.hpp"
#include "ui/scenes/proxy_card_scene.hpp"
#include "ui/scenes/qt_popup_scene.hpp"
#include "ui/scenes/scene_theme.hpp"
#include "ui/scenes/table_scene.hpp"
#include "ui/scenes/upload_scene.hpp"
#include "ui/support/widget_snapshot.hpp"

// The screenshot scenes of the component library. Each renders one scene and
// saves it as "<scene>.png" into $VESK_SCREENSHOT_DIR (scripts/screenshots
// sets it), else into the build tree's snapshot folder.
namespace vesk::testing {
namespace {

// An unset variable and one set to the empty string count the same: both fall back to the snapshot
// folder. With the variable set to "shots", the name "controls-dark" gives
// "shots/controls-dark.png".
std::filesystem::path sceneFile(const std::string& name) {
    const QString chosen = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
    const std::filesystem::path folder = chosen.isEmpty() ? snapshotDirectory() : std::filesystem::path(chosen.toStdString());
    return folder / (name + ".png");
}

// Saves the scene that `make` builds as "<name>-light.png" and "<name>-dark.png", each in a window with that theme.
void saveInBothThemes(const std::string& name, QWidget* (*make)()) {
    // Both suffixes decay to const char* inside std::pair, so the two entries share one type
    // although the literals differ in length. make() runs once per pass, so no widget carries
    // state from the light window into the dark one.
    for (const auto& [suffix, theme] : {std::pair{"-light", lightTheme()}, std::pair{"-dark", darkTheme()}}) {
        const auto window = themedWindow(theme, make());
        window->show();
        const auto file = saveSnapshotAs(*window, sceneFile(name + suffix));
        // An EXPECT, not an ASSERT, so a missing light picture does not keep the dark one from
        // being made.
        EXPECT_TRUE(std::filesystem::exists(file)) << name << suffix;
    }
}

TEST(Scenes, ProxyCardInALightAndADarkTheme) { saveInBothThemes("proxy-card", proxyCard); }

TEST(Scenes, ControlsInALightAndADarkTheme) { saveInBothThemes("controls", controlsScene); }

TEST(Scenes, CalendarAndNumberInputInALightAndADarkTheme) {
    saveInBothThemes("calendar-number", calendarAndNumberScene);
}

TEST(Scenes, PickersInALightAndADarkTheme) { saveInBothThemes("pickers", pickersScene); }

TEST(Scenes, DisplayComponentsInALightAndADarkTheme) {
    // Declared outside the loop because the folder is deleted with this object, and both passes
    // load the picture from it.
    QTemporaryDir folder;
    const QString picture = folder.filePath("harbour.png");
    QImage harbour(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            // The hue runs from 160 at the left to 359 at the right (399 * 200 / 400 + 160), so
            // the modulo never wraps here. The brightness falls from 230 in the top row to 181 in
            // the bottom one (230 - 199 / 4).
            harbour.setPixelColor(x, y, QColor::fromHsv((x * 200 / 400 + 160) % 360, 120, 230 - y / 4));
        }
    }
    ASSERT_TRUE(harbour.save(picture));
    for (const auto& [name, theme] : {std::pair{std::string("display-light"), lightTheme()},
                                      std::pair{std::string("display-dark"), darkTheme()}}) {
        const auto root = themedWindow(theme, displayPage(picture));
        root->show();
        const auto* image = root->findChild<ui::component::Image*>("scene-image");
        QDeadlineTimer deadline(5000);
        // The image becomes loaded while events are processed, so the loop pumps them in slices of
        // up to 10 ms until it is there or five seconds are over. The null check stands first
        // because there may be no current image yet.
        while ((image->current() == nullptr || !image->current()->isLoaded()) && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_TRUE(image->current()->isLoaded());
        const auto file = saveSnapshotAs(*root, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
    }
}

TEST(Scenes, ASortedTableWithWidgetCellsInALightAndADarkTheme) {
    for (const auto& [name, theme] : {std::pair{std::string("table-light"), lightTheme()},
                                      std::pair{std::string("table-dark"), darkTheme()}}) {
        auto* scene = new TableScene;
        const auto root = themedWindow(theme, scene);
        root->show();
        // Several passes, since handling one round of events can post more, such as a layout
        // request that leads to a new report of cells.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        // Five rows with two widget columns each, state and action, make 10 slots; the two text
        // columns add none.
        EXPECT_EQ(scene->table().storedSlots().size(), 10U) << name;
        const auto file = saveSnapshotAs(*root, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
    }
}

TEST(Scenes, AnUploadListWithAnItemInEachStateInALightAndADarkTheme) {
    for (const auto& [name, theme] : {std::pair{std::string("upload-light"), lightTheme()},
                                      std::pair{std::string("upload-dark"), darkTheme()}}) {
        auto* scene = new UploadScene;
        const auto root = themedWindow(theme, scene);
        root->show();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        // Index 1 is the second file added. Its progress was reported as 0.456, which the item
        // shows rounded to 46%.
        EXPECT_EQ(scene->upload().getItems().at(1)->text(), "photos.zip \u00b7 UPLOADING 46%") << name;
        const auto file = saveSnapshotAs(*root, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
    }
}

TEST(Scenes, AThemedCardTakesTheThemesColourAndAnUnthemedOneThePalettes) {
    for (const SceneTheme& theme : {lightTheme(), darkTheme()}) {
        auto* card = new ui::component::Card("Title", new QWidget);
        const auto window = themedWindow(theme, card);
        window->show();
        QApplication::processEvents();
        const QImage picture = card->grab().toImage();
        // Sampled in the middle of the card, 4 pixels above its bottom edge, where the empty
        // content widget draws no text over the surface.
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4), theme.surfaceRaised);
        // The canvas around it is the theme's too.
        EXPECT_EQ(window->grab().toImage().pixelColor(4, 4), theme.canvas);
    }
    // The counterpart without a theme: the same card in a plain App, whose surface has to fall
    // back to the palette's window colour. The sample at (100, 90) lies in the middle of the 200
    // by 100 window, near its bottom.
    auto* card = new ui::component::Card("Title", new QWidget);
    ui::component::App plain(card, ui::component::ContentOwnership::OWNED);
    plain.resize(200, 100);
    plain.show();
    QApplication::processEvents();
    const QImage picture = plain.grab().toImage();
    EXPECT_EQ(picture.pixelColor(100, 90), plain.palette().color(QPalette::Window));
}

// The toolkit's inline tone on one surface, through the real translation,
// and again after the window's theme changes.
TEST(Scenes, AToneChosenInlineColoursTheSurfaceAndFollowsTheTheme) {
    auto* tag = new ui::component::Tag("Connected");
    ui::component::Util::style(tag, surfaceTone("success", "soft"));
    const auto window = themedWindow(lightTheme(), tag);
    window->show();
    for (const SceneTheme& theme : {lightTheme(), darkTheme()}) {
        // The first pass sets the light theme the window already has; the second switches to dark
        // on the same tag, which shows that the inline tone is resolved again and not kept from
        // the first time.
        window->setThemeCss(theme.variables());
        QApplication::processEvents();
        // The expected colour is looked up in the same variables the window was given, so the test
        // holds no colour of its own and survives a change of the theme's values.
        const auto expected = ui::component::lookedUpColour("-vesk-success-soft-normal-background", theme.variables());
        ASSERT_TRUE(expected.has_value());
        const QImage picture = tag->grab().toImage();
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, 2), QColor(QString::fromStdString(*expected)));
    }
}

TEST(Scenes, NavigationControlsInALightAndADarkTheme) { saveInBothThemes("navigation", navigationPage); }

// Lets the pop-over's entrance run to its end.
void settle() {
    // Waits by the clock and not by a count of events, because an animation advances with time.
    // Events are handled throughout, so its timers keep firing.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400) {
        QApplication::processEvents();
    }
}

// Shows `popover` over `root` as themed as the root, lets its entrance end
// and saves the window with the pop-up drawn where it shows (it is a window
// of its own, which may reach past the root) as the scene `name`.
void saveWithPopover(QWidget& root, ui::component::Popover& popover, const std::string& name) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its next theme.
    ASSERT_TRUE(popover.isShowing()) << name;
    QWidget& popup = popover.popup();
    // The pop-up is a separate window and does not get the root's looks by itself. The
    // pseudo-class and the style sheet come before adjustSize(), because fonts and padding from
    // the sheet change the size it needs.
    ui::component::NodeExtension::of(popover.provider()).pseudoClassStateChanged("themed", true);
    popup.setStyleSheet(root.styleSheet());
    popup.adjustSize();
    settle();
    // The panel floats over the window and may reach past it: the picture
    // holds both, clear where neither lies.
    const QRect window(root.mapToGlobal(QPoint(0, 0)), root.size());
    // The smallest rectangle round both. A 720 by 400 window at (100, 100) and a 200 by 300 pop-up
    // at (700, 450) give an 800 by 650 area at (100, 100).
    const QRect area = window.united(popup.geometry());
    QImage picture(area.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Subtracting the area's corner turns global positions into picture positions; this also holds
    // when the pop-up starts left of or above the window and the corner is the pop-up's.
    painter.drawPixmap(window.topLeft() - area.topLeft(), root.grab());
    painter.drawPixmap(popup.pos() - area.topLeft(), popup.grab());
    painter.end();
    // QImage::save() does not create missing folders, so the folder has to exist first.
    std::filesystem::create_directories(sceneFile(name).parent_path());
    EXPECT_TRUE(picture.save(QString::fromStdString(sceneFile(name).string()))) << name;
    popover.hide();
}

TEST(Scenes, AnOpenMultipleSelectBesideACheckableTree) {
    for (const auto& [name, theme] : {std::pair{std::string("option-controls-light"), lightTheme()},
                                      std::pair{std::string("option-controls-dark"), darkTheme()}}) {
        const OptionScene scene = optionScene();
        const auto root = themedWindow(theme, scene.content);
        root->resize(720, 400);
        root->show();
        QApplication::processEvents();
        // Opened through its trigger, the way a user does it, so the scene also depends on the
        // click reaching the pop-over; saveWithPopover() checks that it did.
        scene.multiple->trigger().click();
        saveWithPopover(*root, scene.multiple->popover(), name);
    }
}

TEST(Scenes, AnOpenTreeSelect) {
    for (const auto& [name, theme] : {std::pair{std::string("tree-select-light"), lightTheme()},
                                      std::pair{std::string("tree-select-dark"), darkTheme()}}) {
        const TreeSelectScene scene = treeSelectScene();
        const auto root = themedWindow(theme, scene.content);
        root->resize(400, 320);
        root->show();
        QApplication::processEvents();
        // Expanded before the click, so the nested entries are in the list when the pop-over is
        // measured and grabbed.
        scene.select->treeView().expandAll();
        scene.select->button().click();
        saveWithPopover(*root, scene.select->popover(), name);
    }
}

// The proxy page in a window root, themed and without motion, so pop-ups
// show at their final place at once.
struct OverlayScene {
    // Has to stay declared before root: members are initialised in this order, and root's
    // initialiser already uses page.page.
    ProxyPage page = proxyPage();
    std::unique_ptr<ui::component::App> root;

    explicit OverlayScene(const SceneTheme& theme) : root(themedWindow(theme, page.page)) {
        // Applied before anything is shown, so the window and whatever opens over it start out
        // with this font and without motion.
        ui::component::KitEnvironment::apply(root.get(), "DejaVu Sans", 13, false);
        root->resize(900, 560);
        root->show();
        QApplication::processEvents();
    }
    ~OverlayScene() { root->close(); }
};

TEST(Scenes, AnOpenDropdownOverTheProxyCard) {
    for (const auto& [name, theme] : {std::pair{std::string("dropdown-open-light"), lightTheme()},
                                      std::pair{std::string("dropdown-open-dark"), darkTheme()}}) {
        OverlayScene scene(theme);
        // Opened by call here, not by a click. The pop-over is fetched only after that, once the
        // dropdown is showing.
        scene.page.actions->show();
        saveWithPopover(*scene.root, *scene.page.actions->popover(), name);
        scene.page.actions->close();
    }
}

TEST(Scenes, AnOpenDrawerOverTheProxyCard) {
    for (const auto& [name, theme] : {std::pair{std::string("drawer-open-light"), lightTheme()},
                                      std::pair{std::string("drawer-open-dark"), darkTheme()}}) {
        OverlayScene scene(theme);
        ui::component::Drawer drawer(scene.page.page, proxySettings(), ui::component::Side::RIGHT,
                                     ui::component::ContentOwnership::OWNED);
        drawer.show();
        ASSERT_TRUE(drawer.isShowing());
        // The snapshot is of the root alone, so the drawer appears in it as part of the window and
        // needs no painting together as the pop-overs do.
        const auto file = saveSnapshotAs(*scene.root, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
        drawer.close();
    }
}

// The confirmation dialog of the proxy page: a question, what it does, and
// its two answers.
QWidget* removalQuestion() {
    // Returned without a parent; the labels, the buttons and the row become the body's through its
    // layout, so whoever takes the body takes them all.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const char* text : {"Remove the proxy \"local-api\"?", "The relay stops forwarding to 127.0.0.1:8080."}) {
        auto* label = new QLabel(text);
        // A plain QLabel has no style class of the library, so it gets "label" by hand for the
        // library's style rules to match it.
        ui::component::NodeExtension::of(*label).styleClass().add("label");
        column->addWidget(label);
    }
    auto* row = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes both buttons to the right
    // edge.
    row->addStretch();
    row->addWidget(new ui::component::Button("Cancel"));
    row->addWidget(new ui::component::Button("Remove"));
    column->addLayout(row);
    return body;
}

TEST(Scenes, AModalATooltipAndTwoToastsOverTheProxyCard) {
    for (const auto& [name, theme] : {std::pair{std::string("overlays-light"), lightTheme()},
                                      std::pair{std::string("overlays-dark"), darkTheme()}}) {
        OverlayScene scene(theme);
        // A minute outlasts the 400 ms of settle() by far, so both toasts are still up when the
        // root is grabbed.
        const auto first = scene.root->getMessages().show("Proxy saved", std::chrono::minutes(1));
        const auto second = scene.root->getMessages().show("Connected to the relay", std::chrono::minutes(1));
        ui::component::Tooltip tooltip(scene.page.page->findChild<QLineEdit*>(), "Where the relay is reached");
        tooltip.show();
        ui::component::Modal modal(scene.page.page, QString("Remove proxy"), removalQuestion());
        modal.show();
        ASSERT_TRUE(tooltip.isShowing() && modal.isShowing()) << name;
        // Pop-ups are windows of their own: themed like the root and drawn
        // into the picture where they lie, the dialog centred over the page
        // (a window manager would place it).
        QWidget& dialog = modal.dialog();
        QWidget& tip = tooltip.tip();
        // The style sheet goes on the window, the pseudo-class on the provider root that belongs
        // to it; each pop-up needs both to look like the page.
        for (auto [window, provider] : {std::pair<QWidget*, QWidget*>{&dialog, &modal.root()},
                                        std::pair<QWidget*, QWidget*>{&tip, &tooltip.root()}}) {
            ui::component::NodeExtension::of(*provider).pseudoClassStateChanged("themed", true);
            window->setStyleSheet(scene.root->styleSheet());
        }
        QApplication::processEvents();
        // Sized only after the style sheets are set and their events handled, since the move below
        // relies on the dialog's final size.
        dialog.adjustSize();
        tip.resize(tip.sizeHint());
        const QRect window(scene.root->mapToGlobal(QPoint(0, 0)), scene.root->size());
        // Centred across, but with its middle 100 pixels below the window's. For a 900 by 560
        // window at (0, 0) the centre is (449, 279), so a 300 by 160 dialog lands at (299, 299).
        dialog.move(window.center() + QPoint(-dialog.width() / 2, 100 - dialog.height() / 2));
        settle();

        // Only as large as the window, so whatever part of a pop-up reaches past it is cut off.
        QImage picture(window.size(), QImage::Format_ARGB32);
        picture.fill(theme.canvas);
        {
            // Painted from back to front: page, tooltip, then the dialog over both. The block ends
            // the painter before the picture is saved.
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, scene.root->grab());
            painter.drawPixmap(tip.pos() - window.topLeft(), tip.grab());
            painter.drawPixmap(dialog.pos() - window.topLeft(), dialog.grab());
        }
        const auto file = sceneFile(name);
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << name;
        modal.close();
        tooltip.close();
    }
}

// A pop-up Qt showed, grabbed with its shadow where both lie.
struct GrabbedPopup {
    // Both positions are global; whoever paints the pixmaps has to shift them by the corner of the
    // picture's area.
    QPoint shadowAt;
    QPixmap shadow;
    QPoint popupAt;
    QPixmap popup;
};

// Checks that the pop-up is open with a visible shadow, grabs both and closes it again. Pixmaps
// and positions are copied before hide(), so the result stays usable after the pop-up is gone and
// the next one can open.
GrabbedPopup grabOpen(QWidget& popup) {
    QApplication::processEvents();
    EXPECT_TRUE(popup.isVisible()) << popup.metaObject()->className();
    const ui::component::PopupShadow* shadow = ui::component::PopupShadow::find(popup);
    EXPECT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow != nullptr && shadow->window().isVisible());
    GrabbedPopup grabbed{shadow->window().pos(), shadow->window().grab(), popup.pos(), popup.grab()};
    popup.hide();
    QApplication::processEvents();
    // The shadow is a window of its own, so it must be seen to go away with its pop-up.
    EXPECT_FALSE(shadow->window().isVisible());
    return grabbed;
}

// The select's list, the date picker's calendar, the notes' context menu and
// the menu bar's first drop-down open one after another; the picture shows
// them all with their shadows.
TEST(Scenes, QtsOwnPopupsWithThePopoverShadow) {
    for (const auto& [name, theme] : {std::pair{std::string("qt-popups-light"), lightTheme()},
                                      std::pair{std::string("qt-popups-dark"), darkTheme()}}) {
        const QtPopupScene scene = qtPopupScene();
        const auto root = themedWindow(theme, scene.content);
        root->resize(900, 420);
        root->show();
        QApplication::processEvents();

        std::vector<GrabbedPopup> popups;
        scene.select->showPopup();
        // The view sits inside the container that Qt opens as the pop-up, so its window() is what
        // has to be grabbed.
        popups.push_back(grabOpen(*scene.select->view()->window()));
        // A press on the field's arrow opens its calendar.
        const QPointF arrow(scene.date->width() - 8, scene.date->height() / 2.0);
        // The arrow is taken to lie 8 pixels in from the right edge at half height: (112, 15) in a
        // field of 120 by 30. The event needs the same point in global coordinates too.
        QMouseEvent press(QEvent::MouseButtonPress, arrow, scene.date->mapToGlobal(arrow), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scene.date, &press);
        popups.push_back(grabOpen(*scene.date->calendarWidget()->window()));
        const QPoint inNotes(scene.notes->width() / 3, scene.notes->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, inNotes, scene.notes->mapToGlobal(inNotes));
        // sendEvent() delivers at once, so the menu exists by the next line; before the request
        // there may be none.
        QApplication::sendEvent(scene.notes, &click);
        ASSERT_NE(scene.notes->menu(), nullptr);
        popups.push_back(grabOpen(*scene.notes->menu()));
        // A press on the bar's first title opens its drop-down.
        const QPoint file = scene.menu->actionGeometry(scene.menu->actions().front()).center();
        // actionGeometry() is given in the menu bar's own coordinates, so the point serves as the
        // local position unchanged and is mapped only for the global one.
        QMouseEvent pressFile(QEvent::MouseButtonPress, file, scene.menu->mapToGlobal(file), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scene.menu, &pressFile);
        popups.push_back(grabOpen(*scene.menu->groups().front()));
        // The list and the menus open on the theme's raised surface (their
        // padding, below the last row).
        for (const std::size_t themed : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
            const QImage look = popups[themed].popup.toImage();
            EXPECT_EQ(look.pixelColor(look.width() / 2, look.height() - 3), theme.surfaceRaised) << name << themed;
        }
        // So does the calendar's month bar, left of the month's name.
        const QImage calendar = popups[1].popup.toImage();
        EXPECT_EQ(calendar.pixelColor(calendar.width() / 4, 4), theme.surfaceRaised) << name;

        const QRect window(root->mapToGlobal(QPoint(0, 0)), root->size());
        QRect area = window;
        for (const GrabbedPopup& popup : popups) {
            // A pixmap's size counts device pixels while positions are logical, hence the
            // division: 400 by 300 at ratio 2 covers 200 by 150. Only the shadows widen the area,
            // which relies on each pop-up lying within its shadow's rectangle.
            area = area.united(QRect(popup.shadowAt, popup.shadow.size() / popup.shadow.devicePixelRatio()));
        }
        QImage picture(area.size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.drawPixmap(window.topLeft() - area.topLeft(), root->grab());
            for (const GrabbedPopup& popup : popups) {
                // Each shadow goes down before its pop-up, or it would darken the pop-up's own
                // surface.
                painter.drawPixmap(popup.shadowAt - area.topLeft(), popup.shadow);
                painter.drawPixmap(popup.popupAt - area.topLeft(), popup.popup);
            }
        }
        std::filesystem::create_directories(sceneFile(name).parent_path());
        EXPECT_TRUE(picture.save(QString::fromStdString(sceneFile(name).string()))) << name;
    }
}

}  // namespace
}  // namespace vesk::testing
