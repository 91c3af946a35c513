#pragma once

#include <cstdio>
#include <string>

#include "times_reporter.hpp"

namespace vesk::bench {

// Prints, for the 1,000 and 100,000 runs of `benchmark`, the time of a step
// and the `counter` it reports (what stays alive), then 100,000 over 1,000
// for both: a virtualised view keeps both ratios near 1.
inline void printScrollRatios(const TimesReporter& times, const std::string& benchmark, const char* unitTitle,
                              const char* counter, const char* counterTitle) {
    const std::string smallRun = benchmark + "/1000";
    const std::string largeRun = benchmark + "/100000";
    const double small = times.time(smallRun);
    const double large = times.time(largeRun);
    const double smallCount = times.counter(smallRun, counter);
    const double largeCount = times.counter(largeRun, counter);
    std::printf("\n%-8s %12s %12s\n", unitTitle, "step (us)", counterTitle);
    std::printf("%-8s %12.1f %12.0f\n", "1000", small, smallCount);
    std::printf("%-8s %12.1f %12.0f\n", "100000", large, largeCount);
    std::printf("%-8s %12.2f %12.2f\n", "ratio", small > 0 ? large / small : 0.0,
                smallCount > 0 ? largeCount / smallCount : 0.0);
}

}  // namespace vesk::bench
