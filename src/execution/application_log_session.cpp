/*
 * Holds one pair of log callbacks behind a mutex; they are set together, once, and readers receive
 * copies.
 */
#include "execution/application_log_session.hpp"

#include <array>

#include "base/failure.hpp"

namespace vesk::execution {

std::string_view name(ApplicationLogLevel level) noexcept {
    // The names expand from the same list as the enumerators, so a level's value is its index:
    // WARN is 2 and picks the third name.
    constexpr std::array names{VESK_APPLICATION_LOG_LEVELS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(level)];
}

void ApplicationLogSession::bind(Emit emit, Close close) {
    const std::lock_guard guard(mutex_);
    if (bound_) {
        throw base::StateError(std::string("application logs already active"));
    }
    emit_ = std::move(emit);
    close_ = std::move(close);
    bound_ = true;
}

bool ApplicationLogSession::bound() const {
    const std::lock_guard guard(mutex_);
    return bound_;
}

ApplicationLogSession::Emit ApplicationLogSession::emitFunction() const {
    const std::lock_guard guard(mutex_);
    // The copy is made under the lock but called after its release, so a callback may use this
    // session without deadlocking.
    return emit_;
}

ApplicationLogSession::Close ApplicationLogSession::closeFunction() const {
    const std::lock_guard guard(mutex_);
    return close_;
}

}  // namespace vesk::execution
