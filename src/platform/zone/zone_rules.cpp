/*
 * Turns a zone id into a fixed offset or a database region and answers the UTC offset at an
 * instant. Parsing tries the fixed forms first, then the UTC, GMT and UT prefixes, and last the
 * region form, so a region is looked up only when no offset form matched. A region id must pass
 * the character check and then the database check before Qt sees it. The result holds either a
 * region or a fixed offset, and the offset query picks by whether the region is null; failures
 * while parsing are raised as ZoneIdError.
 */
#include "platform/zone/zone_rules.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "truffle/intrinsics/instant_text.hpp"

namespace vesk::platform::zone {

// The database's rules for one region.
class ZoneRules::Region {
public:
    // The zone must be valid; `parse` checks that before it builds a Region.
    explicit Region(QTimeZone zone) : zone_(std::move(zone)) {}

    [[nodiscard]] std::int32_t offsetAt(std::int64_t epochSecond) const {
        return zone_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe(epochSecond), Qt::UTC));
    }

private:
    // Far beyond the database's transitions a region keeps its rule for the
    // time of year. Whole 400-year cycles keep the date and the weekday, so
    // the instant is moved by them into the span Qt's millisecond count holds.
    static std::int64_t probe(std::int64_t epochSecond) {
        // In milliseconds this bound is 10^18, which still fits a signed 64-bit count (about 9.2 *
        // 10^18).
        constexpr std::int64_t reach = 1'000'000'000'000'000;
        // 146,097 days are exactly 20,871 weeks, so a shift by whole cycles changes neither date
        // within the year nor weekday.
        constexpr std::int64_t cycle = 146'097LL * 86'400;
        if (epochSecond > reach) {
            // The quotient is rounded down and one cycle added, so the result lands below `reach`
            // by at most one cycle: `reach + 1` moves back one cycle, to `reach + 1 - cycle`.
            return epochSecond - ((epochSecond - reach) / cycle + 1) * cycle;
        }
        if (epochSecond < -reach) {
            return epochSecond + ((-reach - epochSecond) / cycle + 1) * cycle;
        }
        return epochSecond;
    }

private:
    QTimeZone zone_;
};

namespace {

using truffle::offsetId;

constexpr std::int32_t maximumOffset = 18 * 3600;

[[noreturn]] void fail(std::string message) { throw ZoneIdError(std::move(message)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Two digits at `position`, after a colon when `afterColon`.
std::int32_t twoDigits(const std::string& text, std::size_t position, bool afterColon) {
    if (afterColon && text[position - 1] != ':') {
        fail("Invalid ID for ZoneOffset, invalid format: " + text);
    }
    // Reads two characters without a bounds check, so the caller must know the length;
    // `parseOffset` picks the positions by the size of the text.
    if (!isDigit(text[position]) || !isDigit(text[position + 1])) {
        fail("Invalid ID for ZoneOffset, invalid format: " + text);
    }
    return (text[position] - '0') * 10 + (text[position + 1] - '0');
}

std::string range(const char* unit, std::int32_t value, std::int32_t limit) {
    return "Zone offset " + std::string(unit) + " not in valid range: value " + std::to_string(value) +
           " is not in the range -" + std::to_string(limit) + " to " + std::to_string(limit);
}

// Takes parts that already carry their sign and returns their sum in seconds: -5, -30, 0 gives
// -19800. Parts of opposite sign are refused, while zero goes with either sign.
std::int32_t checkedOffset(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    if (hours < -18 || hours > 18) {
        fail(range("hours", hours, 18));
    }
    if (hours > 0 && (minutes < 0 || seconds < 0)) {
        fail("Zone offset minutes and seconds must be positive because hours is positive");
    }
    if (hours < 0 && (minutes > 0 || seconds > 0)) {
        fail("Zone offset minutes and seconds must be negative because hours is negative");
    }
    if ((minutes > 0 && seconds < 0) || (minutes < 0 && seconds > 0)) {
        fail("Zone offset minutes and seconds must have the same sign");
    }
    if (minutes < -59 || minutes > 59) {
        fail(range("minutes", minutes, 59));
    }
    if (seconds < -59 || seconds > 59) {
        fail(range("seconds", seconds, 59));
    }
    // The hour check alone would let 18:30 through; at 18 hours only the exact value is within the
    // limit.
    if (std::abs(hours) == 18 && (minutes != 0 || seconds != 0)) {
        fail("Zone offset not in valid range: -18:00 to +18:00");
    }
    return hours * 3600 + minutes * 60 + seconds;
}

// "Z", or a sign followed by h, hh, hh:mm, hhmm, hh:mm:ss or hhmmss.
std::int32_t parseOffset(std::string_view id) {
    if (id == "Z") {
        return 0;
    }
    std::string text(id);
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    switch (text.size()) {
        case 2:
            // Pads a single hour digit so that the two-digit reader applies: "+8" becomes "+08".
            text.insert(1, "0");
            hours = twoDigits(text, 1, false);
            break;
        case 3: hours = twoDigits(text, 1, false); break;
        case 5:
            hours = twoDigits(text, 1, false);
            minutes = twoDigits(text, 3, false);
            break;
        case 6:
            hours = twoDigits(text, 1, false);
            minutes = twoDigits(text, 4, true);
            break;
        case 7:
            hours = twoDigits(text, 1, false);
            minutes = twoDigits(text, 3, false);
            seconds = twoDigits(text, 5, false);
            break;
        case 9:
            hours = twoDigits(text, 1, false);
            minutes = twoDigits(text, 4, true);
            seconds = twoDigits(text, 7, true);
            break;
        // An empty id and a single character other than "Z" end here too, so the text below is
        // never empty.
        default: fail("Invalid ID for ZoneOffset, invalid format: " + text);
    }
    const char sign = text.front();
    if (sign != '+' && sign != '-') {
        fail("Invalid ID for ZoneOffset, invalid format: " + text);
    }
    // The sign belongs to the whole offset, so all three parts are negated: "-05:30" becomes -5,
    // -30, 0.
    return sign == '-' ? checkedOffset(-hours, -minutes, -seconds) : checkedOffset(hours, minutes, seconds);
}

bool hasRegionForm(std::string_view id) {
    // The slash is allowed here, so an id may still hold parts such as ".."; `databaseHolds`
    // refuses those.
    constexpr std::string_view punctuation = "~/._+-";
    return id.size() >= 2 && isLetter(id.front()) && std::all_of(id.begin() + 1, id.end(), [&](char c) {
               return isLetter(c) || isDigit(c) || punctuation.find(c) != std::string_view::npos;
           });
}

// Whether the database holds the region: a TZif file of exactly that name.
// Asked before Qt, which reads any other name as a POSIX rule ("utc" would be
// UTC) and whose list of ids leaves out regions such as "Etc/UTC".
bool databaseHolds(std::string_view id) {
    // A find loop rather than a split view, which clang cannot use over
    // this standard library.
    for (std::size_t from = 0;;) {
        const std::size_t slash = id.find('/', from);
        const std::string_view part = id.substr(from, slash == std::string_view::npos ? slash : slash - from);
        // The id becomes part of a file path, so empty, "." and ".." parts are refused: "Etc/UTC"
        // passes as "Etc" and "UTC", while "/x", "a//b" and "a/../b" fail.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        from = slash + 1;
    }
    const char* root = std::getenv("TZDIR");
    // An unset and an empty TZDIR both fall back to the default directory.
    const std::string directory = root != nullptr && *root != '\0' ? root : "/usr/share/zoneinfo";
    std::ifstream file(directory + "/" + std::string(id), std::ios::binary);
    char magic[4] = {};
    // A file that cannot be opened or is shorter than four bytes fails the read and counts as not
    // held.
    return file.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == "TZif";
}

}  // namespace

ZoneRules ZoneRules::utc() { return ZoneRules("Z", 0, nullptr); }

ZoneRules ZoneRules::parse(std::string_view id) {
    if (id.size() <= 1 || id.front() == '+' || id.front() == '-') {
        const std::int32_t offset = parseOffset(id);
        return ZoneRules(offsetId(offset), offset, nullptr);
    }
    // "UTC" must be tried before "UT", which it also starts with; otherwise "UTC+8" would leave
    // "C+8" as the rest.
    const std::size_t prefix = id.starts_with("UTC") || id.starts_with("GMT") ? 3 : id.starts_with("UT") ? 2 : 0;
    if (prefix != 0) {
        const std::string name(id.substr(0, prefix));
        if (id.size() == prefix) {
            return ZoneRules(name, 0, nullptr);
        }
        // Any other character after the prefix leaves the id to the region check below.
        if (id[prefix] == '+' || id[prefix] == '-') {
            std::int32_t offset = 0;
            try {
                offset = parseOffset(id.substr(prefix));
            } catch (const ZoneIdError&) {
                // Reports the whole id rather than only the part after the prefix, and keeps the
                // first error as the cause.
                throw ZoneIdError("Invalid ID for offset-based ZoneId: " + std::string(id), std::current_exception());
            }
            // The id is rebuilt from the parsed value: "UTC+8" becomes "UTC+08:00", and "GMT+0"
            // becomes "GMT".
            return ZoneRules(offset == 0 ? name : name + offsetId(offset), offset, nullptr);
        }
    }
    if (!hasRegionForm(id)) {
        fail("Invalid ID for region-based ZoneId, invalid format: " + std::string(id));
    }
    const QByteArray name(id.data(), static_cast<qsizetype>(id.size()));
    // A default QTimeZone is invalid, so a name the database lacks and one Qt rejects fail in the
    // same check.
    QTimeZone zone = databaseHolds(id) ? QTimeZone(name) : QTimeZone();
    if (!zone.isValid()) {
        fail("Unknown time-zone ID: " + std::string(id));
    }
    return ZoneRules(std::string(id), 0, std::make_shared<const Region>(std::move(zone)));
}

std::int32_t ZoneRules::offsetSecondsAt(std::int64_t epochSecond) const {
    return region_ != nullptr ? region_->offsetAt(epochSecond) : fixedOffset_;
}

std::shared_ptr<const truffle::TimeZone> ZoneDatabase::zone(std::string_view id) const {
    return std::make_shared<const ZoneRules>(ZoneRules::parse(id));
}

}  // namespace vesk::platform::zone
