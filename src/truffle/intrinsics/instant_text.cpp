/*
 * Writes an instant as the local date and time of a zone. The second is checked against its range,
 * shifted by the zone's offset and split by floor division into a day and a second of that day;
 * the day then becomes a year, month and day. The range checks come first, so the calendar steps
 * work on bounded values.
 */
#include "truffle/intrinsics/instant_text.hpp"

#include <cstdlib>

namespace vesk::truffle {
namespace {

// The instants and local days that a date of years -999999999 to 999999999 can hold.
constexpr std::int64_t minimumSecond = -31'557'014'167'219'200;
constexpr std::int64_t maximumSecond = 31'556'889'864'403'199;
constexpr std::int64_t minimumDay = -365'243'219'162;
constexpr std::int64_t maximumDay = 365'241'780'471;
constexpr std::int64_t secondsPerDay = 86'400;

// Rounds toward minus infinity, where C++ division rounds toward zero. Second -1 gives day -1, not
// 0, and so 23:59:59 of the day before.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

struct CivilDate {
    std::int64_t year;
    std::int32_t month;
    std::int32_t day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01, over 400-year eras.
CivilDate civilDate(std::int64_t epochDay) {
    // Moves day 0 to 0000-03-01, so that a leap day comes last in its year. Day 0 gives 719468,
    // which is era 4 and day 135080 of it.
    const std::int64_t shifted = epochDay + 719'468;
    const std::int64_t era = floorDivide(shifted, 146'097);
    const std::int64_t dayOfEra = shifted - era * 146'097;
    // Takes out the leap days before dividing by 365. The last term matters only on day 146096,
    // which would otherwise give year 400 instead of 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, with 153 days in each run of five. For day 0, yearOfEra is 369 and
    // dayOfYear 306, so the index is 10: January 1, and the year goes up by one to 1970.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<std::int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const auto month = static_cast<std::int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Pads but never cuts: 7 at width 2 gives "07", while a longer number is written whole.
void appendPadded(std::string& out, std::int64_t value, std::size_t width) {
    const std::string digits = std::to_string(value);
    out.append(digits.size() < width ? width - digits.size() : 0, '0');
    out += digits;
}

}  // namespace

std::string formatIsoOffsetDateTime(std::int64_t epochSecond, const TimeZone& zone) {
    if (epochSecond < minimumSecond || epochSecond > maximumSecond) {
        throw InstantRangeError(std::string("Instant exceeds minimum or maximum instant"));
    }
    const std::int32_t offset = zone.offsetSecondsAt(epochSecond);
    const std::int64_t local = epochSecond + offset;
    const std::int64_t epochDay = floorDivide(local, secondsPerDay);
    // Needed even for offset 0, since the limits in seconds reach 366 days beyond the day limits
    // at each end: maximumSecond falls on day 365241780837.
    if (epochDay < minimumDay || epochDay > maximumDay) {
        throw InstantRangeError("Invalid value for EpochDay (valid values " + std::to_string(minimumDay) + " - " +
                                std::to_string(maximumDay) + "): " + std::to_string(epochDay));
    }
    const std::int64_t secondOfDay = local - epochDay * secondsPerDay;
    const CivilDate date = civilDate(epochDay);

    std::string text;
    if (date.year > 9999) {
        text += '+';
    } else if (date.year < 0) {
        text += '-';
    }
    // The sign is already written, so the padding applies to the digits alone: year -5 gives
    // "-0005".
    appendPadded(text, std::abs(date.year), 4);
    text += '-';
    appendPadded(text, date.month, 2);
    text += '-';
    appendPadded(text, date.day, 2);
    text += 'T';
    appendPadded(text, secondOfDay / 3600, 2);
    text += ':';
    appendPadded(text, secondOfDay / 60 % 60, 2);
    text += ':';
    appendPadded(text, secondOfDay % 60, 2);
    text += offsetId(offset);
    return text;
}

std::string offsetId(std::int32_t totalSeconds) {
    if (totalSeconds == 0) {
        return "Z";
    }
    const std::int32_t magnitude = std::abs(totalSeconds);
    // Holds for 0 to 99 only; the parts must come from the magnitude, as a negative value would
    // not give digits. An offset of -12600 gives "-03:30".
    const auto two = [](std::int32_t value) {
        return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    };
    std::string text(1, totalSeconds < 0 ? '-' : '+');
    text += two(magnitude / 3600) + ":" + two(magnitude / 60 % 60);
    if (magnitude % 60 != 0) {
        text += ":" + two(magnitude % 60);
    }
    return text;
}

}  // namespace vesk::truffle
