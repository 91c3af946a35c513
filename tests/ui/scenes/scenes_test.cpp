#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include "ui/component/card.hpp"
#include "ui/scenes/pickers_scene.hpp"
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

// Saves the scene that `make` builds as "<name>-light.png" and "<name>-dark.png".
void saveInBothThemes(const std::string& name, QWidget* (*make)()) {
    for (const auto& [suffix, theme] : {std::pair{"-light", lightTheme()}, std::pair{"-dark", darkTheme()}}) {
        const auto root = themedRoot(theme);
        root->layout()->addWidget(make());
        root->show();
        const auto file = saveSnapshotAs(*root, sceneFile(name + suffix));
        EXPECT_TRUE(std::filesystem::exists(file)) << name << suffix;
    }
}

TEST(Scenes, ProxyCardInALightAndADarkTheme) { saveInBothThemes("proxy-card", proxyCard); }

TEST(Scenes, CalendarAndNumberInputInALightAndADarkTheme) {
    saveInBothThemes("calendar-number", calendarAndNumberScene);
}

TEST(Scenes, PickersInALightAndADarkTheme) { saveInBothThemes("pickers", pickersScene); }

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
