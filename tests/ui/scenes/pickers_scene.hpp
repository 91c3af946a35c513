#pragma once

#include <QtWidgets/QWidget>

namespace vesk::testing {

// A month calendar (February 2026, the 11th selected, US English) with a
// number input at two places beside it.
[[nodiscard]] QWidget* calendarAndNumberScene();

// The other pickers in a column: a time picker, a date range, a cascader with
// a chosen path, a colour with its opacity, a rating and a range slider.
[[nodiscard]] QWidget* pickersScene();

}  // namespace vesk::testing
