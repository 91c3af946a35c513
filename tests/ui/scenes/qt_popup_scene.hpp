#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/date_picker.hpp"
#include "ui/component/menu.hpp"
#include "ui/component/select.hpp"
#include "ui/component/typography.hpp"

namespace vesk::testing {

// The controls whose pop-ups Qt shows itself: the application's menu bar
// above a card with, side by side, a select of the forwarded services, a
// date picker on 11 February 2026 and the proxy's notes, which can be copied
// from their context menu.
struct QtPopupScene {
    QWidget* content;
    ui::component::Menu* menu;
    ui::component::Select<std::optional<QString>>* select;
    ui::component::DatePicker* date;
    ui::component::Typography* notes;
};

[[nodiscard]] QtPopupScene qtPopupScene();

}  // namespace vesk::testing
