#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include "ui/component/card.hpp"
#include "ui/component/image.hpp"
#include "ui/scenes/display_scene.hpp"
#include "ui/scenes/proxy_card_scene.hpp"
#include "ui/scenes/scene_theme.hpp"
#include "ui/scenes/table_scene.hpp"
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

TEST(Scenes, DisplayComponentsInALightAndADarkTheme) {
    QTemporaryDir folder;
    const QString picture = folder.filePath("harbour.png");
    QImage harbour(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            harbour.setPixelColor(x, y, QColor::fromHsv((x * 200 / 400 + 160) % 360, 120, 230 - y / 4));
        }
    }
    ASSERT_TRUE(harbour.save(picture));
    for (const auto& [name, theme] : {std::pair{std::string("display-light"), lightTheme()},
                                      std::pair{std::string("display-dark"), darkTheme()}}) {
        const auto root = themedRoot(theme);
        root->layout()->addWidget(displayPage(picture));
        root->show();
        const auto* image = root->findChild<ui::component::Image*>("scene-image");
        QDeadlineTimer deadline(5000);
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
        const auto root = themedRoot(theme);
        auto* scene = new TableScene;
        root->layout()->addWidget(scene);
        root->show();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        EXPECT_EQ(scene->table().storedSlots().size(), 10U) << name;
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

}  // namespace
}  // namespace vesk::testing
