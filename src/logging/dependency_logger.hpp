#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "logging/dependency_logs.hpp"

namespace vesk::logging {

// Fills the "{}" placeholders of a message pattern from the arguments in
// order, as the libraries' logging interface does: "\{}" stands for a literal
// "{}", "\\{}" for a backslash followed by the argument; placeholders without
// an argument stay as they are, arguments without a placeholder are dropped.
[[nodiscard]] std::string formatLogMessage(std::string_view pattern, const std::vector<std::string>& arguments);

// A library logger. It prints nothing itself: each record whose level is
// enabled goes, with its message formatted, to DependencyLogs. A failure given
// as the last argument (an std::exception_ptr) becomes the record's failure.
class DependencyLogger {
public:
    explicit DependencyLogger(std::string name) : name_(std::move(name)) {}

    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    [[nodiscard]] bool isEnabled(LogLevel level) const { return DependencyLogs::enabled(level); }
    [[nodiscard]] bool isTraceEnabled() const { return isEnabled(LogLevel::TRACE); }
    [[nodiscard]] bool isDebugEnabled() const { return isEnabled(LogLevel::DEBUG); }
    [[nodiscard]] bool isInfoEnabled() const { return isEnabled(LogLevel::INFO); }
    [[nodiscard]] bool isWarnEnabled() const { return isEnabled(LogLevel::WARN); }
    [[nodiscard]] bool isErrorEnabled() const { return isEnabled(LogLevel::ERROR); }

    template <typename... Arguments>
    void log(LogLevel level, std::string_view pattern, const Arguments&... arguments) const {
        if (!isEnabled(level)) {
            return;
        }
        std::vector<Argument> collected;
        collected.reserve(sizeof...(Arguments));
        (collected.push_back(argument(arguments)), ...);
        handle(level, pattern, std::move(collected));
    }

    template <typename... Arguments>
    void trace(std::string_view pattern, const Arguments&... arguments) const {
        log(LogLevel::TRACE, pattern, arguments...);
    }
    template <typename... Arguments>
    void debug(std::string_view pattern, const Arguments&... arguments) const {
        log(LogLevel::DEBUG, pattern, arguments...);
    }
    template <typename... Arguments>
    void info(std::string_view pattern, const Arguments&... arguments) const {
        log(LogLevel::INFO, pattern, arguments...);
    }
    template <typename... Arguments>
    void warn(std::string_view pattern, const Arguments&... arguments) const {
        log(LogLevel::WARN, pattern, arguments...);
    }
    template <typename... Arguments>
    void error(std::string_view pattern, const Arguments&... arguments) const {
        log(LogLevel::ERROR, pattern, arguments...);
    }

private:
    using Argument = std::variant<std::string, std::exception_ptr>;

    template <typename T>
    static Argument argument(const T& value) {
        if constexpr (std::is_same_v<T, std::exception_ptr>) {
            return value;
        } else if constexpr (std::is_same_v<T, bool>) {
            return std::string(value ? "true" : "false");
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(value));
        } else {
            return fmt::format("{}", value);
        }
    }

    // The handling hook: the last argument may be the failure; the rest fill
    // the pattern.
    void handle(LogLevel level, std::string_view pattern, std::vector<Argument> arguments) const;

    std::string name_;
};

// The one source of library loggers: one logger per name, made on first use
// and kept for the life of the provider.
class DependencyLogProvider {
public:
    static constexpr std::string_view requestedApiVersion = "2.0.99";

    // The process's provider, through which the libraries get their loggers.
    [[nodiscard]] static DependencyLogProvider& process();

    [[nodiscard]] std::shared_ptr<const DependencyLogger> logger(const std::string& name);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const DependencyLogger>> loggers_;
};

}  // namespace vesk::logging
