/*
 * Reads the realtime clock as whole seconds plus nanoseconds and turns a failed read into an
 * exception.
 */
#include "platform/host/host_clock.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace vesk::platform::host {

truffle::PlatformInstant HostSystemClock::now() const {
    timespec time{};
    if (::clock_gettime(CLOCK_REALTIME, &time) != 0) {
        // errno is read first, before another call can change it.
        const char* message = std::strerror(errno);
        throw truffle::PlatformTimeException(std::string(message != nullptr ? message : "CLOCK_UNAVAILABLE"));
    }
    return truffle::PlatformInstant(time.tv_sec, static_cast<std::int32_t>(time.tv_nsec));
}

}  // namespace vesk::platform::host
