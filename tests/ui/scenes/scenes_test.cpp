#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include "ui/component/app.hpp"
#include "ui/component/card.hpp"
#include "ui/component/drawer.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/scenes/overlay_scene.hpp"
#include "ui/scenes/proxy_card_scene.hpp"
#include "ui/scenes/scene_theme.hpp"
#include "ui/support/widget_snapshot.hpp"

// The screenshot scenes of the component library. Each renders one scene and
// saves it as "<scene>.png" into $VESK_SCREENSHOT_DIR (scripts/screenshots
// sets it), else into the build tree's snapshot folder.
namespace vesk::testing {
namespace {

std::filesystem::path sceneFile(const std::string& name) {
    const QString chosen = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
    const std::filesystem::path folder = chosen.isEmpty() ? snapshotDirectory() : std::filesystem::path(chosen.toStdString());
    return folder / (name + ".png");
}

TEST(Scenes, ProxyCardInALightAndADarkTheme) {
    for (const auto& [name, theme] : {std::pair{std::string("proxy-card-light"), lightTheme()},
                                      std::pair{std::string("proxy-card-dark"), darkTheme()}}) {
        const auto root = themedRoot(theme);
        root->layout()->addWidget(proxyCard());
        root->show();
        const auto file = saveSnapshotAs(*root, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
    }
}

TEST(Scenes, AThemedCardTakesTheThemesColourAndAnUnthemedOneThePalettes) {
    for (const SceneTheme& theme : {lightTheme(), darkTheme()}) {
        const auto root = themedRoot(theme);
        auto* card = new ui::component::Card("Title", new QWidget);
        root->layout()->addWidget(card);
        root->show();
        QApplication::processEvents();
        const QImage picture = card->grab().toImage();
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4), theme.surfaceRaised);
    }
    QWidget plain;
    auto* card = new ui::component::Card("Title", new QWidget);
    card->setParent(&plain);
    card->resize(200, 100);
    plain.show();
    QApplication::processEvents();
    const QImage picture = plain.grab().toImage();
    EXPECT_EQ(picture.pixelColor(100, 96), plain.palette().color(QPalette::Window));
}

// The proxy page in a window root, themed and without motion, so pop-ups
// show at their final place at once.
struct OverlayScene {
    std::unique_ptr<QWidget> root;
    ui::component::App* app;
    ProxyPage page = proxyPage();

    explicit OverlayScene(const SceneTheme& theme) : root(themedRoot(theme)) {
        app = new ui::component::App(page.page, ui::component::ContentOwnership::OWNED);
        app->setThemeCss(theme.variables());
        ui::component::KitEnvironment::apply(app, "DejaVu Sans", 13, false);
        root->layout()->addWidget(app);
        root->resize(900, 560);
        root->show();
        QApplication::processEvents();
    }
    ~OverlayScene() { app->close(); }
};

TEST(Scenes, AnOpenDropdownOverTheProxyCard) {
    for (const auto& [name, theme] : {std::pair{std::string("dropdown-open-light"), lightTheme()},
                                      std::pair{std::string("dropdown-open-dark"), darkTheme()}}) {
        OverlayScene scene(theme);
        scene.page.actions->show();
        ASSERT_TRUE(scene.page.actions->isShowing());
        // The pop-up is a window of its own: it is themed like the root and
        // drawn into the picture where it lies on the screen.
        QWidget& popup = scene.page.actions->popover()->popup();
        applyTheme(popup, theme);
        QApplication::processEvents();
        // The picture spans both, in case the pop-up reaches beyond the window.
        const QRect window(scene.root->mapToGlobal(QPoint(0, 0)), scene.root->size());
        const QRect both = window.united(popup.geometry());
        QImage picture(both.size(), QImage::Format_ARGB32);
        picture.fill(theme.canvas);
        {
            QPainter painter(&picture);
            painter.drawPixmap(window.topLeft() - both.topLeft(), scene.root->grab());
            painter.drawPixmap(popup.pos() - both.topLeft(), popup.grab());
        }
        const auto file = sceneFile(name);
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << name;
        scene.page.actions->close();
    }
}

TEST(Scenes, AnOpenDrawerOverTheProxyCard) {
    for (const auto& [name, theme] : {std::pair{std::string("drawer-open-light"), lightTheme()},
                                      std::pair{std::string("drawer-open-dark"), darkTheme()}}) {
        OverlayScene scene(theme);
        ui::component::Drawer drawer(scene.page.page, proxySettings(), ui::component::Side::RIGHT,
                                     ui::component::ContentOwnership::OWNED);
        // Stands in for the resolved inline style "-fx-background-color: -vesk-scrim;".
        drawer.scrim().setObjectName("scrim");
        drawer.scrim().setStyleSheet("#scrim { background-color: rgba(0, 0, 0, 115); }");
        drawer.show();
        ASSERT_TRUE(drawer.isShowing());
        const auto file = saveSnapshotAs(*scene.root, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
        drawer.close();
    }
}

}  // namespace
}  // namespace vesk::testing
