#pragma once

#include <QtWidgets/QWidget>

namespace vesk::testing {

// The thin controls in their states: check boxes (off, on, indeterminate), a
// radio group, a slider with labelled ticks, tags in their tones, a loading
// button beside a plain one, and a warning alert.
[[nodiscard]] QWidget* controlsScene();

}  // namespace vesk::testing
