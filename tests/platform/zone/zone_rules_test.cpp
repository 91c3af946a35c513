/*
 * Table-driven checks that zone IDs parse to a canonical ID or a refusal, and that epoch seconds
 * are written as ISO date-times with an offset. The two halves meet in ZoneRules::parse, whose
 * result the formatting tests pass straight to formatIsoOffsetDateTime. Refusals are compared by
 * their full message text, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/failure.hpp"
#include "platform/zone/zone_rules.hpp"
#include "truffle/intrinsics/instant_text.hpp"

namespace vesk::platform::zone {
namespace {

using truffle::formatIsoOffsetDateTime;
using truffle::InstantRangeError;

// Each row sets exactly one of canonical and message, and the loop uses canonical alone to choose
// which outcome to expect.
struct ParseCase {
    const char* id;
    const char* canonical;  // null when refused
    const char* message;    // the refusal
};

TEST(ZoneRulesTest, ParsesIdsToTheirCanonicalFormOrRefusesWithTheParsersMessage) {
    // Zero parts vanish from the canonical form: "+180000" becomes "+18:00" and "GMT-0" becomes
    // "GMT". "+18:01" passes the hours check but fails the total limit. After a prefix the refusal
    // names the whole ID, so "GMT+19" does not give the hours message that "+19:00" does.
    const ParseCase cases[] = {
        {"Z", "Z", nullptr},
        {"+8", "+08:00", nullptr},
        {"-05", "-05:00", nullptr},
        {"+00:00", "Z", nullptr},
        {"+0530", "+05:30", nullptr},
        {"-01:02:03", "-01:02:03", nullptr},
        {"+180000", "+18:00", nullptr},
        {"UTC", "UTC", nullptr},
        {"UTC+8", "UTC+08:00", nullptr},
        {"GMT-0", "GMT", nullptr},
        {"UT+01:30", "UT+01:30", nullptr},
        {"Asia/Shanghai", "Asia/Shanghai", nullptr},
        {"America/New_York", "America/New_York", nullptr},
        {"Etc/UTC", "Etc/UTC", nullptr},
        {"EST5EDT", "EST5EDT", nullptr},
        {"Asia/../Asia/Shanghai", nullptr, "Unknown time-zone ID: Asia/../Asia/Shanghai"},
        {"Mars/Olympus", nullptr, "Unknown time-zone ID: Mars/Olympus"},
        {"utc", nullptr, "Unknown time-zone ID: utc"},
        {"asia/shanghai", nullptr, "Unknown time-zone ID: asia/shanghai"},
        {"UTCX", nullptr, "Unknown time-zone ID: UTCX"},
        {"1abc", nullptr, "Invalid ID for region-based ZoneId, invalid format: 1abc"},
        {"Asia/Shang hai", nullptr, "Invalid ID for region-based ZoneId, invalid format: Asia/Shang hai"},
        {"", nullptr, "Invalid ID for ZoneOffset, invalid format: "},
        {"X", nullptr, "Invalid ID for ZoneOffset, invalid format: X"},
        {"+1:00", nullptr, "Invalid ID for ZoneOffset, invalid format: +1:00"},
        {"+ab", nullptr, "Invalid ID for ZoneOffset, invalid format: +ab"},
        {"+19:00", nullptr, "Zone offset hours not in valid range: value 19 is not in the range -18 to 18"},
        {"-19", nullptr, "Zone offset hours not in valid range: value -19 is not in the range -18 to 18"},
        {"+18:01", nullptr, "Zone offset not in valid range: -18:00 to +18:00"},
        {"+01:60", nullptr, "Zone offset minutes not in valid range: value 60 is not in the range -59 to 59"},
        {"UTC+x", nullptr, "Invalid ID for offset-based ZoneId: UTC+x"},
        {"GMT+19", nullptr, "Invalid ID for offset-based ZoneId: GMT+19"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.canonical != nullptr) {
            EXPECT_EQ(ZoneRules::parse(c.id).id(), c.canonical);
            continue;
        }
        try {
            static_cast<void>(ZoneRules::parse(c.id));
            // Reached only when parse did not throw; the failure is recorded without leaving the
            // loop, so later rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const ZoneIdError& failure) {
            EXPECT_EQ(base::messageOf(failure), c.message);
        }
    }
}

struct FormatCase {
    const char* zone;
    // Seconds from 1970-01-01T00:00:00Z, negative before it.
    std::int64_t epochSecond;
    const char* text;
};

TEST(InstantTextTest, WritesTheIsoOffsetFormInTheZone) {
    // Years outside 0000 to 9999 carry a sign, and year 0000 exists, so one second before it is in
    // -0001. In the last row, 183 days back from 31 December of a common year is 1 July, where New
    // York is at -04:00.
    const FormatCase cases[] = {
        {"Asia/Shanghai", 0, "1970-01-01T08:00:00+08:00"},
        {"UTC", 0, "1970-01-01T00:00:00Z"},
        {"America/New_York", 1'700'000'000, "2023-11-14T17:13:20-05:00"},
        // Daylight saving time in July.
        {"America/New_York", 1'689'000'000, "2023-07-10T10:40:00-04:00"},
        {"Z", -1, "1969-12-31T23:59:59Z"},
        {"Z", 253'402'300'800, "+10000-01-01T00:00:00Z"},
        {"Z", -62'167'219'200, "0000-01-01T00:00:00Z"},
        {"Z", -62'167'219'201, "-0001-12-31T23:59:59Z"},
        {"+05:30:15", 0, "1970-01-01T05:30:15+05:30:15"},
        {"Z", 31'556'889'832'780'799, "+999999999-12-31T23:59:59Z"},
        {"Z", -31'557'014'135'596'800, "-999999999-01-01T00:00:00Z"},
        // Far beyond the database's transitions a region keeps its rules for the time of year.
        {"America/New_York", 31'556'889'832'780'799, "+999999999-12-31T18:59:59-05:00"},
        {"America/New_York", 31'556'889'832'780'799 - 183 * 86'400, "+999999999-07-01T19:59:59-04:00"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.epochSecond));
        EXPECT_EQ(formatIsoOffsetDateTime(c.epochSecond, ZoneRules::parse(c.zone)), c.text);
    }
}

TEST(InstantTextTest, RefusesInstantsBeyondTheWritableDates) {
    const auto message = [](std::int64_t epochSecond, const char* zone) {
        try {
            static_cast<void>(formatIsoOffsetDateTime(epochSecond, ZoneRules::parse(zone)));
        } catch (const InstantRangeError& failure) {
            return base::messageOf(failure);
        }
        // The explicit std::string is needed because both returns of the lambda must deduce the
        // same type.
        return std::string("accepted");
    };
    // One second past the last accepted instant; the instant limit is checked ahead of the day
    // limit.
    EXPECT_EQ(message(31'556'889'864'403'200, "Z"), "Instant exceeds minimum or maximum instant");
    EXPECT_EQ(message(INT64_MIN, "Asia/Shanghai"), "Instant exceeds minimum or maximum instant");
    // This instant is accepted as such, but its day, 365241780837, lies 366 days past the last
    // writable one.
    EXPECT_EQ(message(31'556'889'864'403'199, "Z"),
              "Invalid value for EpochDay (valid values -365243219162 - 365241780471): 365241780837");
    // The day is checked after the offset is applied: this second is the last writable one in "Z",
    // and one hour more moves it into day 365241780472.
    EXPECT_EQ(message(31'556'889'832'780'799, "+01:00"),
              "Invalid value for EpochDay (valid values -365243219162 - 365241780471): 365241780472");
}

}  // namespace
}  // namespace vesk::platform::zone
