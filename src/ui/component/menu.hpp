#pragma once

#include <functional>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// A menu bar ("vesk-menu") that stays in its window on every platform, filled
// group by group: each group is a menu of items that report their position.
class Menu final : public Guarded<QMenuBar> {
public:
    Menu();

    // Appends a menu titled `title` whose item i calls `onSelect(i)`; the
    // groups already there stay.
    QMenu& addGroup(const QString& title, const std::vector<QString>& items, std::function<void(int)> onSelect);
    // Removes every group. Their menus end later, as this may run from one of
    // their own items.
    void clearGroups();
    [[nodiscard]] std::vector<QMenu*> groups() const;

private:
    std::vector<QPointer<QMenu>> groups_;
};

}  // namespace vesk::ui::component
