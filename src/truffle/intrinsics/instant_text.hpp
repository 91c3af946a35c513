#pragma once

#include <cstdint>
#include <string>

#include "base/failure.hpp"
#include "truffle/intrinsics/zone_capability.hpp"

// Instants and offsets as the system intrinsics write them.
namespace vesk::truffle {

// An instant outside the range of dates that can be written: before
// -1000000000-01-01T00:00Z or after 1000000000-12-31T23:59:59Z, or a local date
// beyond those years once the zone's offset is applied.
class InstantRangeError : public base::Failure {
public:
    using Failure::Failure;
};

// The instant at `epochSecond` (no fraction) as the date and time of `zone` in
// the ISO offset form: "1970-01-01T08:00:00+08:00", "2023-11-14T17:13:20-05:00",
// "1970-01-01T00:00:00Z". A year above 9999 takes a leading "+", a year before
// 0 a leading "-", each with at least 4 digits.
[[nodiscard]] std::string formatIsoOffsetDateTime(std::int64_t epochSecond, const TimeZone& zone);

// "Z" for 0, else the sign, hh:mm and :ss when the seconds are not zero.
[[nodiscard]] std::string offsetId(std::int32_t totalSeconds);

}  // namespace vesk::truffle
