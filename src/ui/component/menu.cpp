/*
 * Builds an in-window menu bar from titled groups and reports a clicked item by its index within
 * its group. The bar is the Qt parent of the group menus, while groups_ only watches them through
 * QPointer, so a menu deleted elsewhere shows up as null.
 */
#include "ui/component/menu.hpp"

#include <memory>
#include <utility>

#include <QtGui/QAction>

#include "ui/component/node_extension.hpp"
#include "ui/component/popup_look.hpp"

namespace vesk::ui::component {

Menu::Menu() {
    NodeExtension::of(*this).styleClass().add("vesk-menu");
    setNativeMenuBar(false);
}

QMenu& Menu::addGroup(const QString& title, const std::vector<QString>& items, std::function<void(int)> onSelect) {
    auto* group = new QMenu(title, this);
    dressMenu(*group);
    // The item handlers share one callback; an empty one makes clicks do nothing.
    const auto select = std::make_shared<const std::function<void(int)>>(std::move(onSelect));
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* item = group->addAction(items[i]);
        connectGuarded(item, &QAction::triggered, group, [select, index = static_cast<int>(i)] {
            if (*select) {
                (*select)(index);
            }
        });
    }
    addMenu(group);
    groups_.emplace_back(group);
    return *group;
}

void Menu::clearGroups() {
    // Takes the menus off the bar but does not delete them, hence the deleteLater() below.
    clear();
    for (const QPointer<QMenu>& group : std::exchange(groups_, {})) {
        if (group != nullptr) {
            group->deleteLater();
        }
    }
}

std::vector<QMenu*> Menu::groups() const {
    std::vector<QMenu*> groups;
    for (const QPointer<QMenu>& group : groups_) {
        groups.push_back(group.get());
    }
    return groups;
}

}  // namespace vesk::ui::component
