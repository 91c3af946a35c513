#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace vesk::bench {

// The console report, keeping each run's adjusted real time and counters by
// benchmark name, then the ratios a benchmark prints from them.
class TimesReporter final : public benchmark::ConsoleReporter {
public:
    using Ratios = std::function<void(const TimesReporter& times)>;

    explicit TimesReporter(Ratios ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
                for (const auto& [counter, value] : run.counters) {
                    counters_[run.benchmark_name() + "#" + counter] = value.value;
                }
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        ratios_(*this);
    }

    // The time of the run named `name` ("Grid/Pane/1000"), 0 when it did not run.
    [[nodiscard]] double time(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? 0.0 : found->second;
    }

    // The counter `counter` of that run, 0 when it has none.
    [[nodiscard]] double counter(const std::string& name, const std::string& counter) const {
        const auto found = counters_.find(name + "#" + counter);
        return found == counters_.end() ? 0.0 : found->second;
    }

private:
    Ratios ratios_;
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
};

}  // namespace vesk::bench
