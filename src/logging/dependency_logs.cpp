/*
 * Directs library log records to the destination bound to the calling thread, or to standard error
 * when there is none. Bindings are scoped and nest, each restoring the one before it. Callers ask
 * `enabled` before `write`, which does not filter by level itself.
 */
#include "logging/dependency_logs.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "execution/failure_text.hpp"

namespace vesk::logging {
namespace {

// The one process-wide slot, one binding per thread.
DependencyLogs::Destination*& threadDestination() noexcept {
    // Returned by reference so that a binding can replace the pointer. Each thread starts with
    // null, so a new thread does not inherit its starter's destination.
    thread_local DependencyLogs::Destination* destination = nullptr;
    return destination;
}

}  // namespace

std::string_view name(LogLevel level) noexcept {
    // The levels are numbered apart, so the name is found by the level's position in the list.
#define VESK_LOG_LEVEL_CONSTANT(constant, value) LogLevel::constant,
    constexpr std::array levels{VESK_LOG_LEVELS(VESK_LOG_LEVEL_CONSTANT)};
#undef VESK_LOG_LEVEL_CONSTANT
    // Both arrays expand from the same list, so a position in one fits the other.
    constexpr std::array names{VESK_LOG_LEVELS(VESK_TEXT_CONSTANT_NAME)};
    const auto found = std::find(levels.begin(), levels.end(), level);
    return found == levels.end() ? std::string_view() : names[static_cast<std::size_t>(found - levels.begin())];
}

// The old pointer is saved before the body overwrites it. Binding A and then B restores A, then
// null, provided the bindings end in reverse order on the thread that made them. Only a pointer is
// kept, so the destination must outlive its binding.
DependencyLogs::Binding::Binding(Destination& destination) : previous_(threadDestination()) {
    threadDestination() = &destination;
}

DependencyLogs::Binding::~Binding() {
    threadDestination() = previous_;
}

DependencyLogs::Destination* DependencyLogs::bound() noexcept {
    return threadDestination();
}

bool DependencyLogs::enabled(LogLevel level) {
    if (Destination* destination = bound()) {
        return destination->enabled(level);
    }
    // Compares the numeric values, so the levels must be numbered by rising severity.
    return static_cast<std::int32_t>(level) >= static_cast<std::int32_t>(LogLevel::WARN);
}

void DependencyLogs::write(LogLevel level, std::string_view loggerName, std::string_view message,
                           const std::exception_ptr& failure) {
    if (Destination* destination = bound()) {
        destination->write(level, loggerName, message, failure);
        return;
    }
    const auto writer = execution::descriptorWriter(STDERR_FILENO);
    print(*writer, level, loggerName, message, failure);
}

void DependencyLogs::print(execution::TextWriter& writer, LogLevel level, std::string_view loggerName,
                           std::string_view message, const std::exception_ptr& failure) {
    // The whole record, with any stack trace, is built first and handed over in one write, so its
    // parts are not passed on separately.
    std::string record = "[";
    record += name(level);
    record += "] ";
    record += loggerName;
    record += ' ';
    record += message;
    record += '\n';
    if (failure) {
        record += execution::stackTraceText(failure);
    }
    writer.write(record);
    writer.flush();
}

}  // namespace vesk::logging
