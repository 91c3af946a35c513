// One scroll step of a table with two widget columns over 1,000 and 100,000 rows: the row moves by one, the
// posted slot computation runs and a kit-like owner answers with one widget per visible cell from a pool it
// reuses. After the usual report it prints, per row count, the time of a step and the widget cells alive, and
// the ratio of 100,000 rows over 1,000 for both (virtualised cells keep both near 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include "ui/component/table.hpp"
#include "ui/component/table_columns.hpp"
#include "qt_bench_main.hpp"
#include "scroll_ratios.hpp"

namespace {

using vesk::ui::component::Table;
using vesk::ui::component::TableColumnSpec;

struct Row {
    QString name;
    int size;
    bool operator==(const Row&) const = default;
};

using Spec = TableColumnSpec<Row>;

constexpr int rowHeight = 38;
constexpr int shownRows = 20;

// What the kit does with a report: one widget per slot, from a pool that grows to the most cells ever shown.
class Owner {
public:
    explicit Owner(Table<Row>& table) : table_(table) {}

    void answer(const Table<Row>::Slots& slotList, std::uint64_t generation) {
        while (pool_.size() < slotList.size()) {
            pool_.push_back(std::make_unique<QLabel>());
        }
        std::vector<QWidget*> nodes;
        for (std::size_t i = 0; i < slotList.size(); ++i) {
            pool_[i]->setText(slotList[i].row().name);
            nodes.push_back(pool_[i].get());
        }
        table_.cellNodes(generation, nodes);
    }

    [[nodiscard]] std::size_t alive() const noexcept { return pool_.size(); }

private:
    Table<Row>& table_;
    std::vector<std::unique_ptr<QLabel>> pool_;
};

void scrollStep(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Table<Row> table;
    tableColumns(table, {Spec("name", "Name", [](const Row& row) { return row.name; },
                              [](const Row& a, const Row& b) { return a.size - b.size; }, false),
                         Spec("status", "Status", [](const Row&) { return QString(); }, {}, true),
                         Spec("actions", "Actions", [](const Row&) { return QString(); }, {}, true)});
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back(Row{QString("row %1").arg(i), count - i});
    }
    table.setSource(vesk::ui::component::ObservableList<Row>::make(std::move(rows)));
    table.getSortOrder().setAll({table.getColumns().items()[0]});
    Owner owner(table);
    table.cellSlots([&owner](const auto& slotList, std::uint64_t generation) { owner.answer(slotList, generation); });
    table.show();
    table.resize(600, table.horizontalHeader()->height() + shownRows * rowHeight + 2 * table.frameWidth());
    QApplication::processEvents();
    QScrollBar& bar = *table.verticalScrollBar();
    int row = 0;
    for (auto _ : state) {
        row = row + 1 < 500 ? row + 1 : 0;
        bar.setValue(row * rowHeight);
        QApplication::processEvents();
    }
    state.counters["cells"] = static_cast<double>(owner.alive());
    table.close();
}

void printRatios(const vesk::bench::TimesReporter& times) {
    vesk::bench::printScrollRatios(times, "TableScrollStep", "rows", "cells", "cells alive");
}

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::runQtBenchmarks(
        argc, argv,
        [] {
            benchmark::RegisterBenchmark("TableScrollStep", scrollStep)
                ->Arg(1000)
                ->Arg(100000)
                ->Unit(benchmark::kMicrosecond);
        },
        printRatios);
}
