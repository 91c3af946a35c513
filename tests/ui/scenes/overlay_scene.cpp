/*
 * Builds the widgets that overlays are shown with: a page holding a dropdown, and the form for a
 * settings drawer. proxyPage() puts a toolbar above the card from proxyCard() and fills its
 * dropdown from actionMenu(). It returns the dropdown beside the page so that a caller can reach
 * it directly. proxySettings() stands apart and returns a plain widget for the caller to place.
 */
#include "ui/scenes/overlay_scene.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/breadcrumb.hpp"
#include "ui/component/button.hpp"
#include "ui/component/input.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/switch.hpp"
#include "ui/scenes/proxy_card_scene.hpp"

namespace vesk::testing {

using namespace ui::component;

namespace {

// The dropdown's menu: one text button per action.
QWidget* actionMenu() {
    auto* menu = new QWidget;
    auto* items = new QVBoxLayout(menu);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(2);
    for (const char* action : {"Duplicate", "Export settings", "Show logs"}) {
        auto* item = new Button(action);
        // The style class is added to each button separately, as the menu is an ordinary widget
        // with a column of buttons.
        NodeExtension::of(*item).styleClass().add("text");
        items->addWidget(item);
    }
    return menu;
}

}  // namespace

ProxyPage proxyPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // This layout starts without a parent, so the widgets put in it have none either. They become
    // children of the page when addLayout() below attaches the toolbar.
    auto* toolbar = new QHBoxLayout;
    auto* path = new Breadcrumb;
    path->getItems().setAll({{"Proxies", {}}, {"Local API", {}}});
    auto* actions = new Dropdown("More", actionMenu());
    NodeExtension::of(*actions).styleClass().add("outlined");
    toolbar->addWidget(path);
    toolbar->addWidget(actions);
    toolbar->addStretch(1);
    column->addLayout(toolbar);
    column->addWidget(proxyCard());
    column->addStretch(1);
    return {page, actions};
}

QWidget* proxySettings() {
    auto* settings = new QWidget;
    auto* column = new QVBoxLayout(settings);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel("Proxy settings");
    NodeExtension::of(*title).styleClass().add("vesk-card-title");
    column->addWidget(title);
    auto* timeout = new Input("30");
    timeout->setPromptText("Timeout in seconds");
    column->addWidget(timeout);
    auto* header = new Input;
    header->setPromptText("Extra request header");
    column->addWidget(header);
    auto* websocket = new Switch("Forward WebSocket upgrades");
    websocket->setSelected(true);
    column->addWidget(websocket);
    // The stretch takes the spare height between the fields and the buttons, which keeps the
    // buttons at the bottom however tall the drawer is.
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    // A stretch ahead of the buttons pushes both to the right edge.
    buttons->addStretch(1);
    auto* cancel = new Button("Cancel");
    NodeExtension::of(*cancel).styleClass().add("outlined");
    buttons->addWidget(cancel);
    buttons->addWidget(new Button("Apply"));
    column->addLayout(buttons);
    return settings;
}

}  // namespace vesk::testing
