/*
 * Collects log records in memory so that tests can examine them after logging, with a mutex
 * guarding the list against use from several threads.
 */
#pragma once

#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "logging/dependency_logs.hpp"

namespace vesk::testing {

// A log destination that keeps its records, with a chosen set of enabled levels.
class RecordingDestination final : public logging::DependencyLogs::Destination {
public:
    struct Record {
        logging::LogLevel level;
        std::string logger;
        std::string message;
        std::exception_ptr failure;
    };

    explicit RecordingDestination(std::set<logging::LogLevel> enabled) : enabled_(std::move(enabled)) {}

    // The set does not change after construction, so it is read without the lock.
    [[nodiscard]] bool enabled(logging::LogLevel level) const override { return enabled_.count(level) > 0; }

    void write(logging::LogLevel level, std::string_view logger, std::string_view message,
               const std::exception_ptr& failure) override {
        const std::lock_guard guard(mutex_);
        // The views are copied into strings, since the text they refer to may be gone once the
        // call returns. The level is not checked here; callers ask enabled() first.
        records_.push_back(Record{level, std::string(logger), std::string(message), failure});
    }

    // Returns a copy made under the lock, so later writes do not alter what the caller holds.
    [[nodiscard]] std::vector<Record> records() const {
        const std::lock_guard guard(mutex_);
        return records_;
    }

private:
    std::set<logging::LogLevel> enabled_;
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

}  // namespace vesk::testing
