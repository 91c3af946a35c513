/*
 * Finds the system time-zone id by trying sources in order and taking the first usable one, and
 * guards the override cell with a mutex. The override is not consulted in the system lookup.
 */
#include "execution/time_zone.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/text.hpp"

namespace vesk::execution {

std::string systemTimeZoneId() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view value(tz);
        if (value.front() == ':') {
            value.remove_prefix(1);
        }
        // A TZ of ":" alone is empty by now and falls through to the system files.
        if (!value.empty()) {
            return std::string(value);
        }
    }
    // With an error code, a missing file or one that is not a symbolic link leads on to the next
    // source instead of throwing.
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string text = target.generic_string();
        constexpr std::string_view marker = "zoneinfo/";
        if (const auto at = text.find(marker); at != std::string::npos) {
            // A target of "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris", whatever
            // directory precedes the marker.
            return text.substr(at + marker.size());
        }
    }
    std::ifstream named("/etc/timezone");
    std::string line;
    if (named && std::getline(named, line) && !base::isBlank(line)) {
        return line;
    }
    return "UTC";
}

std::optional<std::string> TimeZoneCell::get() const {
    const std::lock_guard guard(mutex_);
    return zoneId_;
}

void TimeZoneCell::set(std::optional<std::string> zoneId) {
    const std::lock_guard guard(mutex_);
    zoneId_ = std::move(zoneId);
}

}  // namespace vesk::execution
