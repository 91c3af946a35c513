#pragma once

#include <QtCore/QString>
#include <QtWidgets/QPushButton>

#include "ui/component/selectable.hpp"

namespace vesk::ui::component {

// A push button that stays pressed while selected ("toggle-button").
class ToggleButton : public Selectable<QPushButton> {
public:
    explicit ToggleButton(const QString& text = {});
};

}  // namespace vesk::ui::component
