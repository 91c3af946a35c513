/*
 * Turns a widget into a PNG file; a folder or picture that cannot be written becomes a gtest
 * failure, and the caller gets the path either way.
 */
#include "ui/support/widget_snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

namespace vesk::testing {

std::filesystem::path snapshotDirectory() { return std::filesystem::path(VESK_UI_SNAPSHOT_DIR); }

std::filesystem::path saveSnapshotAs(QWidget& widget, const std::filesystem::path& file) {
    std::error_code error;
    // A folder that already exists is no error, so repeated runs pass.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        ADD_FAILURE() << "cannot make " << file.parent_path() << ": " << error.message();
        return file;
    }
    // Pending layout requests and polishing come first, as before painting.
    QApplication::processEvents();
    const QPixmap picture = widget.grab();
    // The format is named, so the file's extension does not decide it.
    if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
        ADD_FAILURE() << "cannot save the picture of the widget as " << file;
    }
    return file;
}

std::filesystem::path saveSnapshot(QWidget& widget, std::string_view name) {
    // string_view has no operator+ with a literal, hence the copy.
    return saveSnapshotAs(widget, snapshotDirectory() / (std::string(name) + ".png"));
}

}  // namespace vesk::testing
