#pragma once

#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

// A label of the overlays' own texts ("label"), which takes the theme's text
// colour.
[[nodiscard]] inline QLabel* textLabel(const QString& text) {
    auto* label = new QLabel(text);
    NodeExtension::of(*label).styleClass().add("label");
    return label;
}

}  // namespace vesk::ui::component
