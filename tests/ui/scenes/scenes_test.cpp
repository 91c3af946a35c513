#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include "ui/component/card.hpp"
#include "ui/component/style_resolver.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/util.hpp"
#include "ui/scenes/controls_scene.hpp"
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

// Saves "<scene>-light.png" and "<scene>-dark.png", each of a new scene in a window with that theme.
void renderInBothThemes(const std::string& scene, QWidget* (*make)()) {
    for (const auto& [name, theme] :
         {std::pair{scene + "-light", lightTheme()}, std::pair{scene + "-dark", darkTheme()}}) {
        const auto window = themedWindow(theme, make());
        window->show();
        const auto file = saveSnapshotAs(*window, sceneFile(name));
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
    }
}

TEST(Scenes, ProxyCardInALightAndADarkTheme) { renderInBothThemes("proxy-card", proxyCard); }

TEST(Scenes, ControlsInALightAndADarkTheme) { renderInBothThemes("controls", controlsScene); }

TEST(Scenes, AThemedCardTakesTheThemesColourAndAnUnthemedOneThePalettes) {
    for (const SceneTheme& theme : {lightTheme(), darkTheme()}) {
        auto* card = new ui::component::Card("Title", new QWidget);
        const auto window = themedWindow(theme, card);
        window->show();
        QApplication::processEvents();
        const QImage picture = card->grab().toImage();
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4), theme.surfaceRaised);
        // The canvas around it is the theme's too.
        EXPECT_EQ(window->grab().toImage().pixelColor(4, 4), theme.canvas);
    }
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
        window->setThemeCss(theme.variables());
        QApplication::processEvents();
        const auto expected = ui::component::lookedUpColour("-vesk-success-soft-normal-background", theme.variables());
        ASSERT_TRUE(expected.has_value());
        const QImage picture = tag->grab().toImage();
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, 2), QColor(QString::fromStdString(*expected)));
    }
}

}  // namespace
}  // namespace vesk::testing
