#pragma once

#include <QtWidgets/QWidget>

namespace vesk::testing {

// A settings flow built as the toolkit builds it, through the navigation
// adapter: a menu bar, tabs over three pages, the steps of a sign-up with the
// second one current and a pager on page 3 of 10.
[[nodiscard]] QWidget* navigationPage();

}  // namespace vesk::testing
