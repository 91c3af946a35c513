/*
 * Turns log settings into opened routes and delivers each event to the routes that accept it.
 * `start` picks the destinations, settles a threshold for each and opens the matching outputs;
 * `emit` then filters by route and `close` ends them all. Routes and the list of outputs now
 * delivering are shared state: the first remembers failures, the second stops an output from
 * receiving events it causes itself. Failures during start are thrown, while later ones go to the
 * error writer.
 */
#include "logging/application_logs.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/failure.hpp"

namespace vesk::logging {

namespace {

constexpr std::string_view fileOutputName = "std.logging.FileLogOutputer";
constexpr std::string_view consoleOutputName = "std.logging.ConsoleLogOutputer";

// Marks an output as delivering for the duration of one delivery.
class DeliveryMark {
public:
    DeliveryMark(std::vector<const LogOutputer*>& delivering, const LogOutputer* outputer)
        : delivering_(delivering) {
        delivering_.push_back(outputer);
    }
    DeliveryMark(const DeliveryMark&) = delete;
    DeliveryMark& operator=(const DeliveryMark&) = delete;
    // Removes the newest entry, so marks must end in the reverse order of their making. Scoping
    // gives that order for nested deliveries, and also when an output throws.
    ~DeliveryMark() { delivering_.pop_back(); }

private:
    std::vector<const LogOutputer*>& delivering_;
};

}  // namespace

ApplicationLogs::ApplicationLogs(std::shared_ptr<execution::TextWriter> errorWriter, Clock clock)
    : errorWriter_(base::requirePresent(std::move(errorWriter), "errorWriter")),
      clock_(base::requirePresent(std::move(clock), "clock")) {}

std::vector<LogDestination> ApplicationLogs::destinations(const ApplicationLogSettings& settings) const {
    if (const auto outputs = settings.environment("VESK_LOG_OUTPUTS")) {
        return parseLogDestinations(*outputs);
    }
    // Reached only without VESK_LOG_OUTPUTS, so setting that variable also settles a conflict
    // between several defaults.
    if (settings.defaults.size() > 1) {
        throw LogConfigurationError("Multiple application log defaults");
    }
    if (settings.defaults.size() == 1) {
        return parseLogDestinations(settings.defaults.front());
    }
    if (const auto directory = settings.environment("VESK_WINDOWED_LOG_DIRECTORY")) {
        // Level and source stay empty, so this route uses the base level and accepts every source.
        return {{std::string(fileOutputName), std::nullopt, std::nullopt, {{{"directory", *directory}}}}};
    }
    return {{std::string(consoleOutputName), std::nullopt, std::nullopt, std::nullopt}};
}

void ApplicationLogs::start(const ApplicationLogSettings& settings) {
    const std::optional<std::string> override = settings.debug ? std::optional<std::string>("debug") : std::nullopt;
    // The base level goes through `logThreshold` even if every destination has its own, so a level
    // refused there stops the start before an output is opened.
    const std::string base = override.value_or(settings.environment("VESK_LOG_LEVEL").value_or("info"));
    (void)logThreshold(base);
    for (const auto& destination : destinations(settings)) {
        // Debug wins over the destination's level, which wins over the base. With a base of "warn"
        // and a destination set to "error", the route uses "error"; with debug on it uses "debug".
        const auto minimum = logThreshold(override.value_or(destination.level.value_or(base)));
        bool matched = false;
        for (const auto& provider : settings.providers) {
            if (provider.name != destination.name) {
                continue;
            }
            matched = true;
            // Names are unique across all routes, so this catches a destination listed twice as
            // well as two providers sharing a name.
            if (std::ranges::any_of(routes_, [&](const Route& route) { return route.name == destination.name; })) {
                throw LogConfigurationError("Duplicate log output: " + destination.name);
            }
            // The route is stored before its output is opened, so `close` still reaches an output
            // whose `open` throws.
            routes_.push_back({destination.name, provider.create(), minimum, destination.source});
            routes_.back().outputer->open(destination.options.value_or(std::map<std::string, std::string>{}));
        }
        if (!matched) {
            throw LogConfigurationError("Unknown log output: " + destination.name);
        }
    }
}

bool ApplicationLogs::takes(const Route& route, execution::ApplicationLogLevel level, std::string_view source) const {
    if (route.failed || logPriority(level) < route.minimum) {
        return false;
    }
    // A route for package P takes P and its sub-packages, not "Px".
    if (route.source && source != *route.source &&
        !(source.starts_with(*route.source) && source.size() > route.source->size() &&
          source[route.source->size()] == '.')) {
        return false;
    }
    // Outputs are compared by address. If A logs while delivering, the nested event skips A but
    // may reach B; if B logs in turn, both are marked and neither gets that event, so the nesting
    // ends.
    return std::ranges::find(delivering_, route.outputer.get()) == delivering_.end();
}

void ApplicationLogs::emit(execution::ApplicationLogLevel level, std::string_view source,
                           std::string_view message) noexcept {
    // Stays empty until a route accepts the event, so the clock is not read for an event nobody
    // takes, and the accepting routes share one timestamp.
    std::optional<RunLogRecord> event;
    for (auto& route : routes_) {
        if (!takes(route, level, source)) {
            continue;
        }
        try {
            if (!event) {
                // Stamped once, when the first route takes it.
                event = clock_();
                event->level = level;
                event->source = source;
                event->message = message;
            }
            const DeliveryMark mark(delivering_, route.outputer.get());
            route.outputer->output(*event);
        } catch (const std::exception& failure) {
            // `takes` tests this flag first, so the output gets no further events, though `close`
            // still flushes and closes it.
            route.failed = true;
            report("Log output " + route.name + " failed: " + base::messageOf(failure) + "\n");
        } catch (...) {
            route.failed = true;
            report("Log output " + route.name + " failed: unknown failure\n");
        }
    }
}

void ApplicationLogs::close() noexcept {
    for (auto& route : routes_) {
        // Each step has its own try block, so a failed flush does not keep the output from being
        // closed. Routes stay in the list afterwards, and a second call would run both steps
        // again.
        for (auto step : {&LogOutputer::flush, &LogOutputer::close}) {
            try {
                ((*route.outputer).*step)();
            } catch (const std::exception& failure) {
                report("Cannot close log output " + route.name + ": " + base::messageOf(failure) + "\n");
            } catch (...) {
                report("Cannot close log output " + route.name + ": unknown failure\n");
            }
        }
    }
}

void ApplicationLogs::report(const std::string& text) const noexcept {
    try {
        errorWriter_->write(text);
        errorWriter_->flush();
    } catch (...) {
        // The error writer is the last place a report can go.
    }
}

RunLogRecord systemLogTime() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Rounding down, not towards zero, keeps the nanoseconds from 0 to 999,999,999 even before the
    // epoch: -1.25 s becomes -2 s and 750,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {seconds.count(), static_cast<std::int32_t>(std::chrono::nanoseconds(since - seconds).count()),
            execution::ApplicationLogLevel::INFO, {}, {}};
}

}  // namespace vesk::logging
