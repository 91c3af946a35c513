/*
 * Routes each log query or record through a Use, which counts itself under the mutex but leaves
 * the mutex free while the target runs, so that detach() can clear the target and then wait for
 * the count to reach zero.
 */
#include "bridge/call_logs.hpp"

#include <unistd.h>

#include "execution/text_writer.hpp"

namespace vesk::bridge {

CallLogs::Use::Use(const CallLogs& logs) : logs_(logs) {
    const std::lock_guard hold(logs.mutex_);
    target_ = logs.target_;
    if (target_ != nullptr) {
        ++logs.active_;
    }
}

CallLogs::Use::~Use() {
    if (target_ == nullptr) {
        return;
    }
    const std::lock_guard hold(logs_.mutex_);
    if (--logs_.active_ == 0) {
        logs_.idle_.notify_all();
    }
}

bool CallLogs::enabled(logging::LogLevel level) const {
    const Use use(*this);
    if (use.target() != nullptr) {
        return use.target()->enabled(level);
    }
    return static_cast<int>(level) >= static_cast<int>(logging::LogLevel::WARN);
}

void CallLogs::write(logging::LogLevel level, std::string_view loggerName, std::string_view message,
                     const std::exception_ptr& failure) {
    const Use use(*this);
    if (use.target() != nullptr) {
        use.target()->write(level, loggerName, message, failure);
        return;
    }
    const auto writer = execution::descriptorWriter(STDERR_FILENO);
    logging::DependencyLogs::print(*writer, level, loggerName, message, failure);
}

void CallLogs::detach() noexcept {
    std::unique_lock hold(mutex_);
    // Cleared before the wait, so a Use made while wait() has released the mutex sees null and
    // can't raise the count again.
    target_ = nullptr;
    idle_.wait(hold, [this] { return active_ == 0; });
}

}  // namespace vesk::bridge
