#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "execution/application_log_session.hpp"

namespace vesk::logging {

// A configuration of the application logs that cannot be used; start-up fails
// with it ("Invalid log level: WARN", "Unknown log output: x").
class LogConfigurationError : public base::Failure {
public:
    using Failure::Failure;
};

// One configured destination: the name of an output, its own level and
// source package (absent: the base level, every source) and its options.
struct LogDestination {
    std::string name;
    std::optional<std::string> level;
    std::optional<std::string> source;
    std::optional<std::map<std::string, std::string>> options;

    bool operator==(const LogDestination&) const = default;
};

// A JSON list of destination objects, read strictly: members name (text),
// level, source (text or null) and options (an object of texts, or null);
// unknown, duplicate and missing members are refused, as is anything after
// the list. Fails with LogConfigurationError naming the place ("$[0].name").
[[nodiscard]] std::vector<LogDestination> parseLogDestinations(std::string_view json);

// The lowest priority a route takes for a level name: "debug" 0, "info" 1,
// "warn" 2, "error" 3, "off" 4 (takes nothing). Names are lower-case only;
// anything else fails with "Invalid log level: " + the text.
[[nodiscard]] std::int32_t logThreshold(std::string_view level);

// Debug 0, Info 1, Warn 2, Error 3.
[[nodiscard]] std::int32_t logPriority(execution::ApplicationLogLevel level) noexcept;

}  // namespace vesk::logging
