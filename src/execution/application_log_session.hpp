#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::execution {

// The levels of application log events.
#define VESK_APPLICATION_LOG_LEVELS(X) X(DEBUG) X(INFO) X(WARN) X(ERROR)
enum class ApplicationLogLevel { VESK_APPLICATION_LOG_LEVELS(VESK_CONSTANT) };

[[nodiscard]] std::string_view name(ApplicationLogLevel level) noexcept;

// One event for the application log: level, source name, message.
struct ApplicationLogEvent {
    ApplicationLogLevel level;
    std::string source;
    std::string message;

    bool operator==(const ApplicationLogEvent&) const = default;
};

// The run's application log session, created unbound. The standard library's
// log start-up binds the application log's emit and close functions (guest
// functions wrapped by the interpreter); the run calls the close function when
// it ends.
class ApplicationLogSession {
public:
    using Emit = std::function<void(const ApplicationLogEvent&)>;
    using Close = std::function<void()>;

    // Fails with "application logs already active" when bound twice.
    void bind(Emit emit, Close close);

    [[nodiscard]] bool bound() const;

    // The bound emit function, or an empty one while unbound.
    [[nodiscard]] Emit emitFunction() const;

    // The bound close function, or an empty one while unbound.
    [[nodiscard]] Close closeFunction() const;

private:
    mutable std::mutex mutex_;
    Emit emit_;
    Close close_;
    bool bound_ = false;
};

}  // namespace vesk::execution
