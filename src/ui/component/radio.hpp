#pragma once

#include <QtCore/QString>
#include <QtWidgets/QRadioButton>

#include "ui/component/selectable.hpp"

namespace vesk::ui::component {

// The library's radio button ("radio-button", "vesk-radio"). Alone it is not
// exclusive: sibling radios exclude each other only in a shared group.
class Radio final : public Selectable<QRadioButton> {
public:
    explicit Radio(const QString& text = {});
};

}  // namespace vesk::ui::component
