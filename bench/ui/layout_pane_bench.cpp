// One layout pass of a layout pane over 1,000 and 10,000 child widgets, beside Qt's own layouts placing the
// same widgets in the same arrangement: a wrapping flex row against rows of box layouts, a grid against a grid
// layout. After the usual report it prints, per arrangement and count, the pane's time over Qt's, and per
// layout the time at 10,000 over the time at 1,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>

#include "ui/desktop/layout_pane.hpp"
#include "qt_bench_main.hpp"

namespace {

using vesk::ui::desktop::CrossAlignment;
using vesk::ui::desktop::LayoutMode;
using vesk::ui::desktop::LayoutPane;
using vesk::ui::desktop::MainAlignment;

constexpr int gap = 4;
constexpr int columns = 12;
// Wide enough for 12 children of 60 with gaps of 4 in a row, so both widths wrap alike.
constexpr int paneWidths[] = {800, 801};

// A leaf that prefers 60 × 24 and keeps that size.
class Leaf final : public QWidget {
public:
    using QWidget::QWidget;
    [[nodiscard]] QSize sizeHint() const override { return {60, 24}; }
};

void addLeaves(QWidget& parent, int count, std::vector<QWidget*>& leaves) {
    for (int i = 0; i < count; ++i) {
        auto* leaf = new Leaf(&parent);
        leaf->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        leaves.push_back(leaf);
    }
}

// Each pass gets a new width, so no layout can take its last pass as still valid: it measures and places anew.
// Both widths hold twelve children a line, so in the flex row no child moves; in the grid every child's width
// changes, so every widget is written.
template <typename Pass>
void passes(benchmark::State& state, Pass pass) {
    int turn = 0;
    for (auto _ : state) {
        pass(paneWidths[turn]);
        turn ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void flexPane(benchmark::State& state) {
    LayoutPane pane(LayoutMode::FLEX);
    pane.configureFlex(false, gap, MainAlignment::START, CrossAlignment::START, true);
    std::vector<QWidget*> leaves;
    addLeaves(pane, static_cast<int>(state.range(0)), leaves);
    passes(state, [&pane](int width) {
        pane.resize(width, 100000);
        pane.layoutChildren();
    });
}

void flexQt(benchmark::State& state) {
    QWidget host;
    auto* rows = new QVBoxLayout(&host);
    rows->setSpacing(gap);
    rows->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> leaves;
    addLeaves(host, static_cast<int>(state.range(0)), leaves);
    QHBoxLayout* row = nullptr;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (i % columns == 0) {
            row = new QHBoxLayout();
            row->setSpacing(gap);
            row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            rows->addLayout(row);
        }
        row->addWidget(leaves[i]);
    }
    rows->addStretch();
    passes(state, [rows](int width) { rows->setGeometry(QRect(0, 0, width, 100000)); });
}

void gridPane(benchmark::State& state) {
    LayoutPane pane(LayoutMode::GRID);
    pane.configureGrid(columns, gap);
    std::vector<QWidget*> leaves;
    addLeaves(pane, static_cast<int>(state.range(0)), leaves);
    passes(state, [&pane](int width) {
        pane.resize(width * 2, 100000);
        pane.layoutChildren();
    });
}

void gridQt(benchmark::State& state) {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    grid->setSpacing(gap);
    grid->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> leaves;
    addLeaves(host, static_cast<int>(state.range(0)), leaves);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const auto index = static_cast<int>(i);
        // Stretched across the cell, at the top of its row, as the pane's grid places them.
        leaves[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        grid->addWidget(leaves[i], index / columns, index % columns, Qt::AlignTop);
    }
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
    }
    grid->setRowStretch(static_cast<int>(leaves.size()) / columns + 1, 1);
    passes(state, [grid](int width) { grid->setGeometry(QRect(0, 0, width * 2, 100000)); });
}

// Per arrangement and count, the pane's time over Qt's; per layout, the time at 10,000 over the time at 1,000.
void printRatios(const vesk::bench::TimesReporter& times) {
    const auto time = [&times](const std::string& layout, const std::string& side, const std::string& count) {
        return times.time(layout + "/" + side + "/" + count);
    };
    std::printf("\n%-10s %8s %14s %14s\n", "layout", "children", "pane / Qt", "10000 / 1000");
    for (const char* layout : {"FlexWrap", "Grid"}) {
        for (const char* count : {"1000", "10000"}) {
            const double pane = time(layout, "Pane", count);
            const double qt = time(layout, "Qt", count);
            const double growth = time(layout, "Pane", "10000") / time(layout, "Pane", "1000");
            std::printf("%-10s %8s %14.2f %14s\n", layout, count, pane / qt,
                        std::string(count) == "10000" ? std::to_string(growth).substr(0, 5).c_str() : "");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::runQtBenchmarks(
        argc, argv,
        [] {
            const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
                {"FlexWrap/Pane", flexPane}, {"FlexWrap/Qt", flexQt}, {"Grid/Pane", gridPane}, {"Grid/Qt", gridQt}};
            for (const auto& [name, run] : cases) {
                benchmark::RegisterBenchmark(name, run)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
            }
        },
        printRatios);
}
