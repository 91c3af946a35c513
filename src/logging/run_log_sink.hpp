#pragma once

#include <memory>

#include "execution/execution_state.hpp"
#include "logging/dependency_logs.hpp"

namespace vesk::logging {

// The run's destination for library log records, over the run's state and its
// application log session. Once the session is bound, records become
// application log events emitted under the run's lock; before that they are
// printed as "[LEVEL] name message" (and the attached failure's stack trace)
// on the run context's error writer.
class RunLogSink final : public DependencyLogs::Destination {
public:
    explicit RunLogSink(std::shared_ptr<execution::ExecutionState> state);

    // Every level but TRACE once the session is bound, else INFO, WARN and
    // ERROR.
    [[nodiscard]] bool enabled(LogLevel level) const override;

    void write(LogLevel level, std::string_view loggerName, std::string_view message,
               const std::exception_ptr& failure) override;

private:
    std::shared_ptr<execution::ExecutionState> state_;
};

// TRACE and DEBUG as DEBUG, the others by name.
[[nodiscard]] execution::ApplicationLogLevel applicationLevel(LogLevel level) noexcept;

}  // namespace vesk::logging
