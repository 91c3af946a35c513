#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>

#include "logging/dependency_logs.hpp"

namespace vesk::bridge {

// The calling thread's library-log destination as a host call's own thread
// binds it: records go to the caller's destination until the caller stops
// waiting for the call (its destination may end then); from then on, as with
// no destination, warnings and errors go to standard error.
class CallLogs final : public logging::DependencyLogs::Destination {
public:
    // `target` is the caller's bound destination, or null.
    explicit CallLogs(logging::DependencyLogs::Destination* target) noexcept : target_(target) {}

    [[nodiscard]] bool enabled(logging::LogLevel level) const override;
    void write(logging::LogLevel level, std::string_view loggerName, std::string_view message,
               const std::exception_ptr& failure) override;

    // Refuses new records to the caller's destination and waits for those in
    // progress. A record may take the run's lock, so the caller detaches
    // while it lends the lock out.
    void detach() noexcept;

private:
    // The destination for one record, counted as in progress until `Use`
    // ends; null once detached.
    class Use {
    public:
        explicit Use(const CallLogs& logs);
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use();
        [[nodiscard]] logging::DependencyLogs::Destination* target() const noexcept { return target_; }

    private:
        const CallLogs& logs_;
        logging::DependencyLogs::Destination* target_;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    logging::DependencyLogs::Destination* target_;
    mutable int active_ = 0;
};

}  // namespace vesk::bridge
