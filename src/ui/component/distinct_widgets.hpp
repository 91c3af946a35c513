#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// The widgets of a list a control is to show, each of which can stand in one
// place only: a null widget is a null error and one listed twice the argument
// error `duplicateMessage`.
[[nodiscard]] std::unordered_set<const QWidget*> distinctWidgets(const std::vector<QWidget*>& widgets,
                                                                 const std::string& duplicateMessage);

}  // namespace vesk::ui::component
