/*
 * Builds a column of navigation components, each already moved to a chosen position.
 * navigationPage() creates the components, fills the menu, tabs and steps through
 * NavigationLayoutAdapter, then sets the current entry. The local page() helper supplies the
 * content of each tab. The returned holder has no parent, so it belongs to the caller.
 */
#include "ui/scenes/navigation_scene.hpp"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/navigation_layout_adapter.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::testing {

using namespace ui::component;

namespace {

QWidget* page(const QString& text) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(14, 14, 14, 14);
    auto* shown = new QLabel(text);
    NodeExtension::of(*shown).styleClass().add("label");
    shown->setWordWrap(true);
    column->addWidget(shown);
    column->addStretch();
    return holder;
}

}  // namespace

QWidget* navigationPage() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);

    auto* menu = new Menu;
    NavigationLayoutAdapter::menuGroup(*menu, "File", {"New proxy", "Import…"}, {});
    NavigationLayoutAdapter::menuGroup(*menu, "View", {"Logs"}, {});
    NavigationLayoutAdapter::menuGroup(*menu, "Help", {"About"}, {});
    column->addWidget(menu);

    auto* tabs = new Tabs;
    // Titles and pages are two separate lists matched by position, so a new tab needs an entry in
    // both.
    NavigationLayoutAdapter::tabs(*tabs, {"General", "Relay", "Advanced"},
                                  {page("Name and local service of the proxy."),
                                   page("Relay address, token and heartbeat."), page("Timeouts and logging.")});
    tabs->select(1);
    tabs->setMinimumHeight(120);
    column->addWidget(tabs);

    // The factory returns an owning pointer. Without release() the steps would be deleted at the
    // end of this statement; from here on they have no owner until addWidget() makes them a child
    // of the holder.
    auto* steps = NavigationLayoutAdapter::createSteps().release();
    NavigationLayoutAdapter::steps(*steps, {"Account", "Profile", "Done"});
    // Steps count from 0, so 1 is "Profile".
    steps->setCurrentStep(1);
    column->addWidget(steps);

    // 95 entries at 10 to a page make 10 pages, the last with 5. Pages count from 1, unlike the
    // steps above.
    auto* pager = new Pagination(95, 10);
    pager->setCurrentPage(3);
    column->addWidget(pager);
    column->addStretch();
    return holder;
}

}  // namespace vesk::testing
