// The screenshot scene made from Vesk: runs the program of
// tests/programs/ui_kit_scene as a kit program runs, hands it a theme, and
// once the program has published it (the last thing it sets up) shows its
// window root, saves the picture and answers the form with "Cancel", so the
// program goes on to close what it opened.
//
//   ui_vesk_scene light|dark FILE
//
// Exit status: the run's, else 1 when no picture was taken or it shows no
// scene (too few colours, a table without its rows).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>

#include "generated/kit_program_run.hpp"
#include "ui/component/app.hpp"
#include "ui/scenes/scene_theme.hpp"

namespace {

namespace component = vesk::ui::component;

// The program's window root once its theme is the one handed over.
component::App* publishedRoot(const std::string& theme) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* root = dynamic_cast<component::App*>(widget);
        if (root != nullptr && !root->isClosed() && root->getThemeCss() == theme) {
            return root;
        }
    }
    return nullptr;
}

// Lets layout passes, the table's rows and the entrance of controls settle.
void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// What is wrong with the picture of `root`, or nothing: a blank or flat
// picture has few colours, a failed table no rows.
std::string fault(const component::App& root, const QImage& picture) {
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            colours.insert(picture.pixel(x, y));
        }
    }
    if (colours.size() < 64) {
        return "the picture has " + std::to_string(colours.size()) + " colours";
    }
    const auto* table = root.findChild<QTableView*>();
    if (table == nullptr || table->model() == nullptr || table->model()->rowCount() != 4) {
        return "the table does not show its four rows";
    }
    return {};
}

// Presses the form's "Cancel", which the program waits for.
bool answer(const component::App& root) {
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (button->text() == "Cancel") {
            button->click();
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "light") != 0 && std::strcmp(argv[1], "dark") != 0)) {
        std::fputs("usage: ui_vesk_scene light|dark FILE\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    const vesk::testing::SceneTheme theme =
        std::strcmp(argv[1], "dark") == 0 ? vesk::testing::darkTheme() : vesk::testing::lightTheme();
    const std::string css = theme.variables();
    const std::filesystem::path file(argv[2]);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    // Before the run's thread starts: the environment is read there.
    qputenv("VESK_SCENE_THEME", QByteArray::fromStdString(css));

    bool taken = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        component::App* const root = publishedRoot(css);
        if (root == nullptr) {
            return;
        }
        watch.stop();
        root->show();
        // The window 24 pixels round the scene, as the other scenes stand.
        root->resize(root->sizeHint() + QSize(48, 48));
        settle();
        const QImage picture = root->grab().toImage();
        const std::string problem = fault(*root, picture);
        // Saved also when it shows no scene, to be looked at.
        if (!picture.save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "ui_vesk_scene: cannot write %s\n", argv[2]);
        } else if (!problem.empty()) {
            std::fprintf(stderr, "ui_vesk_scene: %s\n", problem.c_str());
        } else {
            taken = true;
        }
        if (!answer(*root)) {
            std::fputs("ui_vesk_scene: the form has no \"Cancel\"\n", stderr);
        }
    });
    watch.start();

    const int status = vesk::generated::runKitProgram(application, 1, argv);
    return status != 0 ? status : taken ? 0 : 1;
}
