#pragma once

#include <QtWidgets/QWidget>

namespace vesk::testing {

// A page of the display and feedback components in three columns: media and
// decorations, data and text, status and feedback. The picture of the image
// component is `picturePath` (a file under an allowed folder); the caller
// waits for it to load before it takes the screenshot.
[[nodiscard]] QWidget* displayPage(const QString& picturePath);

}  // namespace vesk::testing
