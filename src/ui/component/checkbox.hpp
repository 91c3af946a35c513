#pragma once

#include <QtCore/QString>
#include <QtWidgets/QCheckBox>

#include "ui/component/selectable.hpp"

namespace vesk::ui::component {

// The library's check box ("check-box", "vesk-checkbox").
class Checkbox final : public Selectable<QCheckBox> {
public:
    explicit Checkbox(const QString& text = {});
};

}  // namespace vesk::ui::component
