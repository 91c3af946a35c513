/*
 * Routes library log records to one of two places, chosen afresh at each call by whether the run's
 * application log is bound. write() does not test the level itself, so filtering rests with a
 * prior call of enabled().
 */
#include "logging/run_log_sink.hpp"

#include "base/failure.hpp"
#include "execution/failure_text.hpp"

namespace vesk::logging {

using execution::ApplicationLogLevel;

ApplicationLogLevel applicationLevel(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::TRACE:
        case LogLevel::DEBUG: return ApplicationLogLevel::DEBUG;
        case LogLevel::INFO: return ApplicationLogLevel::INFO;
        case LogLevel::WARN: return ApplicationLogLevel::WARN;
        case LogLevel::ERROR: return ApplicationLogLevel::ERROR;
    }
    return ApplicationLogLevel::ERROR;
}

RunLogSink::RunLogSink(std::shared_ptr<execution::ExecutionState> state)
    : state_(base::requirePresent(std::move(state), "state")) {}

bool RunLogSink::enabled(LogLevel level) const {
    if (state_->logs().bound()) {
        return level != LogLevel::TRACE;
    }
    // This relies on the numeric order of the LogLevel values, so reordering them changes what is
    // printed.
    return static_cast<std::int32_t>(level) >= static_cast<std::int32_t>(LogLevel::INFO);
}

void RunLogSink::write(LogLevel level, std::string_view loggerName, std::string_view message,
                       const std::exception_ptr& failure) {
    // The function is fetched once, so the test and the later call use the same one.
    const auto emit = state_->logs().emitFunction();
    if (!emit) {
        DependencyLogs::print(*state_->context().error(), level, loggerName, message, failure);
        return;
    }
    execution::ApplicationLogEvent event{applicationLevel(level), std::string(loggerName), std::string(message)};
    if (failure) {
        event.message += "\r\n";
        event.message += execution::stackTraceText(failure);
    }
    state_->callbacks().invoke([&] { emit(event); });
}

}  // namespace vesk::logging
