/*
 * Builds scenes around components that choose among optional strings, and returns them with typed
 * pointers to the components inside. The helpers text() and item() turn C strings into option
 * values and tree nodes. Each scene creates its data first, hands it to the component, makes a
 * choice, and puts the result in a card. The extra pointers in the returned structs let a caller
 * drive the components without searching the widget tree; they do not carry separate ownership.
 */
#include "ui/scenes/option_scene.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/card.hpp"

#include "ui/component/observable_list.hpp"
#include "ui/component/tree_item.hpp"

namespace vesk::testing {

using namespace ui::component;

namespace {

OptionValue text(const char* value) { return OptionValue(QString::fromUtf8(value)); }

// An item of `value`, or without a value for null.
TreeItem<OptionValue>::Ptr item(const char* value, std::vector<TreeItem<OptionValue>::Ptr> children = {}) {
    // Null is tested before the conversion because text() would wrap it in a present but null
    // string, which is not the same as an option without a value.
    return TreeItem<OptionValue>::make(value == nullptr ? OptionValue() : text(value), std::move(children));
}

}  // namespace

OptionScene optionScene() {
    const auto services = ObservableList<OptionValue>::make(
        {text("Local API"), text("Dashboard"), text("Metrics"), text("WebSocket echo"), text("Admin console")});
    auto* multiple = new Select<OptionValue>::Multiple(services);
    // Choices are passed by value, with the same wording as the first and third services.
    multiple->select(text("Local API"));
    multiple->select(text("Metrics"));
    auto* servicesBody = new QWidget;
    auto* servicesColumn = new QVBoxLayout(servicesBody);
    servicesColumn->setContentsMargins(0, 0, 0, 0);
    servicesColumn->addWidget(multiple);
    servicesColumn->addStretch(1);

    auto* tree = new Tree<OptionValue>(item("All proxies", {item("Local API", {item("/v1/status"), item("/v1/tunnels")}),
                                                             item("Dashboard", {item("/"), item("/assets")})}));
    tree->setCheckable(true);
    tree->expandAll();
    // The indices follow the literal tree above: child 0 of the root is "Local API" and its child
    // 1 is "/v1/tunnels". Reordering those items changes which route is checked.
    tree->getRoot().children()[0]->children()[1]->setChecked(true);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new Card("Forwarded services", servicesBody), 1);
    row->addWidget(new Card("Routes", tree), 1);
    return {content, multiple, tree};
}

TreeSelectScene treeSelectScene() {
    // The root carries no value; it only groups the two proxies below it.
    auto* select = new TreeSelect<OptionValue>(
        item(nullptr, {item("Local API", {item("/v1/status"), item("/v1/tunnels")}), item("Dashboard", {item("/")})}));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(select);
    column->addStretch(1);
    // The same path as in optionScene(), so the chosen route is again "/v1/tunnels". The item is
    // taken from the component's own root.
    select->select(*select->getRootItem().children()[0]->children()[1]);
    return {new Card("Health check route", body), select};
}

}  // namespace vesk::testing
