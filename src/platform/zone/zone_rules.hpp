#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "truffle/intrinsics/zone_capability.hpp"

// The zones a run formats times in: fixed offsets and the regions of the
// host's time-zone database (QtCore's), named by the ids the standard library
// accepts. They implement the interpreter's time-zone capability.
namespace vesk::platform::zone {

using truffle::ZoneIdError;

// A parsed zone: its canonical id and the offset it has at each instant.
// Immutable; copies share the region's rules.
class ZoneRules final : public truffle::TimeZone {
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
    [[nodiscard]] const std::string& id() const noexcept override { return id_; }

    // The offset from UTC in seconds at the instant.
    [[nodiscard]] std::int32_t offsetSecondsAt(std::int64_t epochSecond) const override;

    class Region;

private:
    ZoneRules(std::string id, std::int32_t fixedOffset, std::shared_ptr<const Region> region)
        : id_(std::move(id)), fixedOffset_(fixedOffset), region_(std::move(region)) {}

    std::string id_;
    std::int32_t fixedOffset_;  // used when there is no region
    std::shared_ptr<const Region> region_;
};

// The zones of the host's database, as a run's platform offers them.
class ZoneDatabase final : public truffle::TimeZones {
public:
    [[nodiscard]] std::shared_ptr<const truffle::TimeZone> zone(std::string_view id) const override;
};

}  // namespace vesk::platform::zone
