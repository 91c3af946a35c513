/*
 * Checks the setup the UI tests rest on: the platform and font in force, and a widget picture that
 * survives the trip to disk and back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "ui/support/widget_snapshot.hpp"

namespace vesk::testing {
namespace {

TEST(UiTestSupport, RunsOffscreenWithDejaVuSans) {
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    const QLabel label("Proxy");
    const QFontInfo font(label.font());
    // QFontInfo reports the font really matched, where label.font() holds only the request, so a
    // substitute shows up here.
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pixelSize(), 13);
}

TEST(UiTestSupport, SavesAWidgetAsAPngInTheBuildTree) {
    QLabel label("Proxy");
    label.setStyleSheet("QLabel { background: #336699; color: white; }");
    label.resize(90, 30);
    const std::filesystem::path file = saveSnapshot(label, "support-label");
    EXPECT_EQ(file, snapshotDirectory() / "support-label.png");
    const QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(90, 30));
    // Near the corner the pixel is clear of the text and shows the plain background.
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(0x33, 0x66, 0x99));
}

}  // namespace
}  // namespace vesk::testing
