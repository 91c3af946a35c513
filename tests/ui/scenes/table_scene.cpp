/*
 * Builds a table of five proxies and fills its widget cells on request. The constructor sets the
 * columns, the rows and the sort order, then registers a callback. Through it the table reports
 * the cells that want a widget together with a generation number, and answer() makes one widget
 * per slot and hands them back under that number. The scene owns these widgets until the next
 * report replaces them.
 */
#include "ui/scenes/table_scene.hpp"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/button.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/table_columns.hpp"
#include "ui/component/tag.hpp"

namespace vesk::testing {

using namespace ui::component;

namespace {

using Spec = TableColumnSpec<ProxyRow>;

// Empty text for the columns whose cells hold a widget instead.
QString noText(const ProxyRow&) { return {}; }

}  // namespace

TableScene::TableScene() : table_(new Table<ProxyRow>) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    tableColumns(*table_,
                 {Spec("name", "Name", [](const ProxyRow& row) { return row.name; },
                       [](const ProxyRow& a, const ProxyRow& b) { return a.name.compare(b.name); }, false),
                  Spec("local", "Local Base URL", [](const ProxyRow& row) { return row.localBaseUrl; }, {}, false),
                  Spec("state", "State", noText, {}, true), Spec("action", "", noText, {}, true)});
    table_->setSource(ObservableList<ProxyRow>::make({
        {"Build cache", "http://127.0.0.1:5000", false},
        {"Local API", "http://127.0.0.1:8080", true},
        {"Metrics", "http://127.0.0.1:9090", true},
        {"Docs preview", "http://127.0.0.1:4000", false},
        {"Webhooks", "https://127.0.0.1:8443", true},
    }));
    // The direction is set on the column, and the column is then put into the sort order.
    // Descending by name, Webhooks comes first and Build cache last.
    const auto& name = table_->getColumns().items()[0];
    name->sortType().set(SortType::DESCENDING);
    table_->getSortOrder().setAll({name});
    table_->horizontalHeader()->resizeSection(0, 150);
    table_->horizontalHeader()->resizeSection(1, 200);
    table_->horizontalHeader()->resizeSection(2, 130);
    table_->cellSlots([this](const auto& slotList, std::uint64_t generation) { answer(slotList, generation); });
    setMinimumSize(640, 250);
}

// Closed while nodes_ still holds the cell widgets, since members are destroyed only after this
// body.
TableScene::~TableScene() { table_->close(); }

void TableScene::answer(const Table<ProxyRow>::Slots& slotList, std::uint64_t generation) {
    std::vector<std::unique_ptr<QWidget>> made;
    std::vector<QWidget*> nodes;
    for (const auto& slot : slotList) {
        const ProxyRow& row = slot.row();
        if (slot.columnId() == "state") {
            made.push_back(std::make_unique<Tag>(row.connected ? "Connected" : "Disconnected"));
        } else {
            auto button = std::make_unique<Button>(row.connected ? "Disconnect" : "Connect");
            if (row.connected) {
                NodeExtension::of(*button).styleClass().add("outlined");
            }
            made.push_back(std::move(button));
        }
        nodes.push_back(made.back().get());
    }
    // The table gets the new widgets before nodes_ lets go of the old ones. They stand in the
    // order of slotList, one for each slot.
    table_->cellNodes(generation, nodes);
    nodes_ = std::move(made);
}

}  // namespace vesk::testing
