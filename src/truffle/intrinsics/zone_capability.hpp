#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/failure.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The time-zone capability as the system intrinsics use it: the zones a run
// formats times in. The platform layer implements it over the host's
// time-zone database (platform/zone); a run's `PlatformServices` that offers
// it implements `ZoneCapabilities`.
namespace vesk::truffle {

// A zone id that is malformed or names no known zone; the message is the
// parser's ("Unknown time-zone ID: Mars/Olympus").
class ZoneIdError : public base::Failure {
public:
    using Failure::Failure;
};

// One zone: its canonical id and its offset at each instant. Immutable.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    [[nodiscard]] virtual const std::string& id() const noexcept = 0;
    // The offset from UTC in seconds at the instant.
    [[nodiscard]] virtual std::int32_t offsetSecondsAt(std::int64_t epochSecond) const = 0;
};

// The zones a run can name, by the ids the standard library accepts.
class TimeZones {
public:
    virtual ~TimeZones() = default;
    // The zone of `id`; ZoneIdError when the id is malformed or unknown.
    [[nodiscard]] virtual std::shared_ptr<const TimeZone> zone(std::string_view id) const = 0;
};

class ZoneCapabilities {
public:
    virtual ~ZoneCapabilities() = default;
    [[nodiscard]] virtual const std::shared_ptr<const TimeZones>& timeZones() const = 0;
};

// The run's zones. A platform without a zone database (the placeholder, most
// test platforms) knows "UTC" alone: every other id is unknown to it.
[[nodiscard]] const TimeZones& timeZonesOf(const execution::ExecutionState& state);

}  // namespace vesk::truffle
