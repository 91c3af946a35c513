#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/application_log_session.hpp"
#include "execution/text_writer.hpp"
#include "logging/log_destination.hpp"
#include "logging/run_log_record.hpp"

namespace vesk::logging {

// An output of the application logs: opened once with its destination's
// options, then given every event its route takes, flushed and closed at the
// end of the run. Failures are thrown; the logs report them.
class LogOutputer {
public:
    virtual ~LogOutputer() = default;
    virtual void open(const std::map<std::string, std::string>& options) = 0;
    virtual void output(const RunLogRecord& event) = 0;
    virtual void flush() = 0;
    virtual void close() = 0;
};

// An output the program offers, by its qualified name
// ("std.logging.ConsoleLogOutputer").
struct LogOutputerProvider {
    std::string name;
    std::function<std::unique_ptr<LogOutputer>()> create;
};

// What the logs are started from.
struct ApplicationLogSettings {
    // The run's environment variables.
    std::function<std::optional<std::string>(std::string_view)> environment;
    // The outputs on offer, in the program's order.
    std::vector<LogOutputerProvider> providers;
    // The destination lists (JSON) of the program's log defaults, one per provider of them.
    std::vector<std::string> defaults;
    // Whether the application's debug logging is on: every route then takes "debug".
    bool debug = false;
};

// The application logs of one run: routes from destinations to outputs,
// each with its lowest level and its source package.
//
// The destinations are VESK_LOG_OUTPUTS (a JSON list) when set, else the one
// list of the program's log defaults, else a file output in
// VESK_WINDOWED_LOG_DIRECTORY when set, else the console. The base level is
// VESK_LOG_LEVEL, else "info".
//
// All calls come from the run's thread under its lock.
class ApplicationLogs {
public:
    using Clock = std::function<RunLogRecord()>;  // the current time, as a record without text

    // Fails with LogConfigurationError. Routes opened before a failure stay
    // open, so `close` still closes them: the run closes the logs in every case.
    void start(const ApplicationLogSettings& settings);

    ApplicationLogs(std::shared_ptr<execution::TextWriter> errorWriter, Clock clock);

    // Delivers one event to every route that takes it. A route whose output
    // fails is reported once on the error writer and takes nothing more; the
    // others still get the event. Never throws into the code that logged.
    void emit(execution::ApplicationLogLevel level, std::string_view source, std::string_view message) noexcept;

    // Flushes and closes every route, each even when an earlier one fails;
    // failures are reported on the error writer.
    void close() noexcept;

    [[nodiscard]] std::size_t routeCount() const noexcept { return routes_.size(); }

private:
    struct Route {
        std::string name;
        std::unique_ptr<LogOutputer> outputer;
        std::int32_t minimum;
        std::optional<std::string> source;
        bool failed = false;
    };

    [[nodiscard]] std::vector<LogDestination> destinations(const ApplicationLogSettings& settings) const;
    [[nodiscard]] bool takes(const Route& route, execution::ApplicationLogLevel level,
                             std::string_view source) const;
    void report(const std::string& text) const noexcept;

    std::shared_ptr<execution::TextWriter> errorWriter_;
    Clock clock_;
    std::vector<Route> routes_;
    // The outputs delivering now: one that logs while delivering does not get its own event again.
    std::vector<const LogOutputer*> delivering_;
};

// The current time of the system clock as a record without text.
[[nodiscard]] RunLogRecord systemLogTime();

}  // namespace vesk::logging
