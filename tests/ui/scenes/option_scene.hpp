#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/select.hpp"
#include "ui/component/select_multiple.hpp"
#include "ui/component/tree.hpp"
#include "ui/component/tree_select.hpp"

namespace vesk::testing {

using OptionValue = std::optional<QString>;

// Two cards side by side: a multiple select with two services chosen, and a
// checkable tree of the agent's proxies and their routes, one route checked.
struct OptionScene {
    QWidget* content;
    ui::component::Select<OptionValue>::Multiple* multiple;
    ui::component::Tree<OptionValue>* tree;
};

[[nodiscard]] OptionScene optionScene();

// A card with a tree select of the proxies' routes, one route chosen.
struct TreeSelectScene {
    QWidget* content;
    ui::component::TreeSelect<OptionValue>* select;
};

[[nodiscard]] TreeSelectScene treeSelectScene();

}  // namespace vesk::testing
