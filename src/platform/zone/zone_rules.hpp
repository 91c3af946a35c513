#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/failure.hpp"

// The zones a run formats times in: fixed offsets and the regions of the
// host's time-zone database (QtCore's), named by the ids the standard library
// accepts.
namespace vesk::platform::zone {

// A zone id that is malformed or names no known zone; the message is the
// parser's ("Unknown time-zone ID: Mars/Olympus").
class ZoneIdError : public base::Failure {
public:
    using Failure::Failure;
};

// A parsed zone: its canonical id and the offset it has at each instant.
// Immutable; copies share the region's rules.
class ZoneRules {
public:
    // Accepted forms:
    // - an id of at most one character, or one that starts with "+" or "-":
    //   a fixed offset, "Z" or a sign and h, hh, hh:mm, hhmm, hh:mm:ss or
    //   hhmmss, within -18:00 to +18:00;
    // - "UTC", "GMT" or "UT", alone or followed by such a signed offset;
    // - a region id of the database ([A-Za-z][A-Za-z0-9~/._+-]+), case-sensitive.
    // Anything else fails with ZoneIdError.
    [[nodiscard]] static ZoneRules parse(std::string_view id);

    // The zero offset, id "Z".
    [[nodiscard]] static ZoneRules utc();

    // A region id as given, a fixed offset as "Z" or "+hh:mm[:ss]", or a
    // prefix alone or followed by a non-zero offset ("UTC+08:00", "GMT").
    [[nodiscard]] const std::string& id() const noexcept { return id_; }

    // The offset from UTC in seconds at the instant.
    [[nodiscard]] std::int32_t offsetSecondsAt(std::int64_t epochSecond) const;

    class Region;

private:
    ZoneRules(std::string id, std::int32_t fixedOffset, std::shared_ptr<const Region> region)
        : id_(std::move(id)), fixedOffset_(fixedOffset), region_(std::move(region)) {}

    std::string id_;
    std::int32_t fixedOffset_;  // used when there is no region
    std::shared_ptr<const Region> region_;
};

// "Z" for 0, else the sign, hh:mm and :ss when the seconds are not zero.
[[nodiscard]] std::string offsetId(std::int32_t totalSeconds);

}  // namespace vesk::platform::zone
