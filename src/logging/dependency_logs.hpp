#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "execution/text_writer.hpp"
#include "logging/log_level.hpp"

namespace vesk::logging {

// Where the libraries' log records go: the destination bound on the current
// thread (during a run, the run's log) or, when none is bound, warnings and
// errors printed to standard error in one line.
class DependencyLogs {
public:
    // A log destination.
    class Destination {
    public:
        virtual ~Destination() = default;
        [[nodiscard]] virtual bool enabled(LogLevel level) const = 0;
        virtual void write(LogLevel level, std::string_view loggerName, std::string_view message,
                           const std::exception_ptr& failure) = 0;
    };

    DependencyLogs() = delete;

    // Runs `action` with `destination` bound on the current thread and
    // returns its result; the earlier binding (or none) is in force afterwards.
    template <typename Action>
    static decltype(auto) within(Destination& destination, Action&& action) {
        const Binding binding(destination);
        return std::forward<Action>(action)();
    }

    // The bound destination's answer, else true exactly for WARN and ERROR.
    [[nodiscard]] static bool enabled(LogLevel level);

    // To the bound destination, else printed to a new auto-flushing writer
    // over the process's standard error.
    static void write(LogLevel level, std::string_view loggerName, std::string_view message,
                      const std::exception_ptr& failure);

    // Writes "[LEVEL] name message" and a line end, then the failure's stack
    // trace when one is given, as one write to `writer`, then flushes it.
    static void print(execution::TextWriter& writer, LogLevel level, std::string_view loggerName,
                      std::string_view message, const std::exception_ptr& failure);

    // The destination bound on the current thread, or null.
    [[nodiscard]] static Destination* bound() noexcept;

private:
    class Binding {
    public:
        explicit Binding(Destination& destination);
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        ~Binding();

    private:
        Destination* previous_;
    };
};

}  // namespace vesk::logging
