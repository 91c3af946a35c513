#include <gtest/gtest.h>

#include <cstdio>

#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>

// The main of every UI test: one application object for all cases, on the
// offscreen platform unless one is chosen (CTest chooses it; a run by hand
// gets the same), with DejaVu Sans as the application font so text metrics
// are the same on every machine.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QApplication application(argc, argv);
    const QString family = QStringLiteral("DejaVu Sans");
    if (!QFontDatabase::families().contains(family)) {
        std::fputs("UI tests need the DejaVu Sans font (scripts/bootstrap installs it)\n", stderr);
        return 1;
    }
    QFont font(family);
    font.setPixelSize(13);
    QApplication::setFont(font);
    const int result = RUN_ALL_TESTS();
    // Widgets ended later (replaced content, rebuilt rows) are ended before
    // the application, so nothing is left for the leak check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
