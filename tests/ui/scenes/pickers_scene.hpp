#pragma once

#include <QtWidgets/QWidget>

namespace vesk::testing {

// A month calendar (February 2026, the 11th selected, US English) with a
// number input at two places beside it.
[[nodiscard]] QWidget* calendarAndNumberScene();

}  // namespace vesk::testing
