#pragma once

#include <functional>
#include <utility>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "times_reporter.hpp"

namespace vesk::bench {

// The main of a widget benchmark: a QApplication (offscreen unless a platform
// is chosen), the benchmarks `registerAll` registers, the console report and
// then `ratios`.
inline int runQtBenchmarks(int argc, char** argv, const std::function<void()>& registerAll,
                           TimesReporter::Ratios ratios) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vesk::bench
