#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vesk::execution {

// The operating system's default time-zone id at the moment of the call: TZ
// (without a leading ':'), else the zone named by /etc/localtime or
// /etc/timezone, else "UTC". Zone rules are the platform layer's (QtCore).
[[nodiscard]] std::string systemTimeZoneId();

// The context's time-zone override cell: empty, or a zone id; shared by the
// builder and every context built from it.
class TimeZoneCell {
public:
    [[nodiscard]] std::optional<std::string> get() const;
    void set(std::optional<std::string> zoneId);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> zoneId_;
};

}  // namespace vesk::execution
