// One scroll step of the virtual list over 1,000 and 100,000 items: the list moves by one row, the posted
// request pass runs and a kit-like owner answers with one node per requested item from a pool it reuses.
// After the usual report it prints, per item count, the time of a step and the row nodes alive, and the
// ratio of 100,000 items over 1,000 for both (only rows on screen have nodes, so both stay near 1).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include "qt_bench_main.hpp"
#include "scroll_ratios.hpp"
#include "ui/component/listy.hpp"

namespace {

using vesk::ui::component::Listy;

constexpr int rowHeight = 32;
constexpr int shownRows = 20;

// What the kit does with a request: one node per item, from a pool that grows to the most rows ever asked.
class Owner {
public:
    explicit Owner(Listy<int>& list) : list_(list) {}

    void answer(const std::vector<int>& items) {
        while (pool_.size() < items.size()) {
            pool_.push_back(std::make_unique<QLabel>());
        }
        std::vector<QWidget*> nodes;
        for (std::size_t i = 0; i < items.size(); ++i) {
            pool_[i]->setNum(items[i]);
            nodes.push_back(pool_[i].get());
        }
        list_.rowNodes(nodes);
    }

    [[nodiscard]] std::size_t alive() const noexcept { return pool_.size(); }

private:
    Listy<int>& list_;
    std::vector<std::unique_ptr<QLabel>> pool_;
};

void scrollStep(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Listy<int> list;
    std::vector<int> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        items[static_cast<std::size_t>(i)] = i;
    }
    list.getItems().setAll(std::move(items));
    Owner owner(list);
    list.rows([&owner](const std::vector<int>& requested) { owner.answer(requested); });
    list.resize(400, shownRows * rowHeight + 2 * list.frameWidth());
    list.show();
    QApplication::processEvents();
    QScrollBar& bar = *list.verticalScrollBar();
    int row = 0;
    for (auto _ : state) {
        row = row + 1 < 500 ? row + 1 : 0;
        bar.setValue(row * rowHeight);
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(owner.alive());
    list.close();
}

void printRatios(const vesk::bench::TimesReporter& times) {
    vesk::bench::printScrollRatios(times, "VirtualListScrollStep", "items", "rows", "rows alive");
}

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::runQtBenchmarks(
        argc, argv,
        [] {
            benchmark::RegisterBenchmark("VirtualListScrollStep", scrollStep)
                ->Arg(1000)
                ->Arg(100000)
                ->Unit(benchmark::kMicrosecond);
        },
        printRatios);
}
