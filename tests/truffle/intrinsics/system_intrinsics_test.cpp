/*
 * Exercises the three system zone intrinsics, which read the zone, set it and format an epoch
 * second, under a chosen TZ variable and a chosen platform. The tests set TZ before they build a
 * ZoneRun, because a run with no zone set falls back on the machine's zone. A ZoneRun passes the
 * same context and state with each call, so a zone set by one call is seen by the next. Zone
 * lookups go through the platform, which lets a test replace the host's database with a recording
 * fake.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/host_services.hpp"
#include "intrinsic_fixture.hpp"
#include "platform/zone/zone_rules.hpp"
#include "truffle/intrinsics/zone_capability.hpp"
#include "truffle/nodes/tree_kit.hpp"

namespace vesk::truffle::testing {
namespace {

// TZ for the duration of one test, restored afterwards.
class ZoneVariable {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive a change to the environment.
    explicit ZoneVariable(const char* value) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", value, 1);
    }
    // A copy would restore TZ a second time when it is destroyed, possibly over a value set in
    // between.
    ZoneVariable(const ZoneVariable&) = delete;
    ZoneVariable& operator=(const ZoneVariable&) = delete;
    ~ZoneVariable() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

private:
    // Holds no value when TZ was absent, which is different from TZ being set to an empty string;
    // the destructor needs that difference to choose between setenv and unsetenv.
    std::optional<std::string> previous_;
};

// A platform that offers zones and nothing else.
class ZonePlatform final : public execution::PlatformServices, public ZoneCapabilities {
public:
    // The zones are shared, so a test can keep its own pointer to them and inspect them after the
    // run has used them.
    explicit ZonePlatform(std::shared_ptr<const TimeZones> zones) : zones_(std::move(zones)) {}
    [[nodiscard]] const std::shared_ptr<const TimeZones>& timeZones() const override { return zones_; }

private:
    const std::shared_ptr<const TimeZones> zones_;
};

// The zone operations of one run; its platform offers the host's database
// unless it is given another.
class ZoneRun {
public:
    // The default argument is evaluated at each construction, so each default run gets a database
    // object of its own.
    explicit ZoneRun(std::shared_ptr<execution::PlatformServices> platform =
                         std::make_shared<ZonePlatform>(std::make_shared<const platform::zone::ZoneDatabase>()))
        : run_(execution::ExecutionSettings{.platform = std::move(platform)}) {}

    [[nodiscard]] std::string zone() const { return utf8(call(IntrinsicId::SYSTEM_TIME_ZONE, {})); }
    [[nodiscard]] std::string format(std::int64_t epochSecond) const {
        return utf8(call(IntrinsicId::SYSTEM_FORMAT_TIME, {longValue(epochSecond)}));
    }
    void set(const char* id) const { static_cast<void>(call(IntrinsicId::SYSTEM_SET_TIME_ZONE, {text(id)})); }

    // The message of the failure a refused id raised (without a program's
    // value factory the failure is not a guest exception, but keeps its message).
    [[nodiscard]] std::string refusal(const char* id) const {
        // Only the guest exception type is caught; another exception type would escape and fail
        // the test. An id that is accepted does change the run's zone.
        try {
            set(id);
        } catch (const VeskGuestException& failure) {
            return base::messageOf(failure);
        }
        return "accepted";
    }

private:
    [[nodiscard]] Value call(IntrinsicId id, std::vector<Value> arguments) const {
        return intrinsics_(id, Value(), std::move(arguments), nullptr, &(*run_).context(), run_.get());
    }

    Intrinsics intrinsics_;
    RunState run_;
};

TEST(SystemIntrinsicsTest, WithoutAZoneSetTheRunUsesTheMachinesZone) {
    struct Case {
        const char* tz;
        const char* zone;
        std::int64_t epochSecond;
        const char* text;
    };
    // The New York row works out as 22:13:20 UTC less five hours, 17:13:20. Its leading colon is
    // dropped from the zone's name. The UTC row uses -1 to cover a time before the epoch and shows
    // that a zero offset prints as Z.
    const Case cases[] = {
        {"Asia/Shanghai", "Asia/Shanghai", 0, "1970-01-01T08:00:00+08:00"},
        {":America/New_York", "America/New_York", 1'700'000'000, "2023-11-14T17:13:20-05:00"},
        {"UTC", "UTC", -1, "1969-12-31T23:59:59Z"},
        // A machine zone this runtime cannot use formats in UTC.
        {"Nowhere/Land", "UTC", 0, "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        const ZoneVariable tz(c.tz);
        // Built after tz, so it sees the case's variable, and destroyed before tz restores the old
        // one.
        const ZoneRun run;
        EXPECT_EQ(run.zone(), c.zone);
        EXPECT_EQ(run.format(c.epochSecond), c.text);
    }
}

TEST(SystemIntrinsicsTest, ASetZoneWinsOverTheMachinesAndRefusalsKeepIt) {
    const ZoneVariable tz("Asia/Shanghai");
    const ZoneRun run;
    // Offsets are read back in normal form: the hour is padded and minutes are added, and a zero
    // offset becomes Z.
    run.set("+8");
    EXPECT_EQ(run.zone(), "+08:00");
    run.set("+00:00");
    EXPECT_EQ(run.zone(), "Z");
    run.set("America/New_York");
    EXPECT_EQ(run.format(1'700'000'000), "2023-11-14T17:13:20-05:00");
    EXPECT_EQ(run.refusal("Mars/Olympus"), "Unknown time-zone ID: Mars/Olympus");
    // A well-formed offset out of range fails with its own message, not as an unknown id. Neither
    // refusal may disturb the zone set before, which the next check confirms.
    EXPECT_EQ(run.refusal("+19:00"), "Zone offset hours not in valid range: value 19 is not in the range -18 to 18");
    EXPECT_EQ(run.zone(), "America/New_York");
    run.set("UTC+8");
    EXPECT_EQ(run.zone(), "UTC+08:00");
    EXPECT_EQ(run.format(0), "1970-01-01T08:00:00+08:00");
}

// Zones are the run's platform's: a fake database sees each id the run asks
// for and its answers are the run's; a platform without zones knows "UTC" alone.
TEST(SystemIntrinsicsTest, ZonesComeFromTheRunsPlatform) {
    class FixedZone final : public TimeZone {
    public:
        FixedZone(std::string id, std::int32_t offset) : id_(std::move(id)), offset_(offset) {}
        [[nodiscard]] const std::string& id() const noexcept override { return id_; }
        [[nodiscard]] std::int32_t offsetSecondsAt(std::int64_t) const override { return offset_; }

    private:
        const std::string id_;
        const std::int32_t offset_;
    };
    class FakeZones final : public TimeZones {
    public:
        [[nodiscard]] std::shared_ptr<const TimeZone> zone(std::string_view id) const override {
            asked.emplace_back(id);
            // UTC has to be known here because the run falls back on it once Asia/Shanghai is
            // refused. The other zone's offset is 9000 seconds, or two and a half hours.
            if (id == "UTC" || id == "Mars/Olympus") {
                return std::make_shared<FixedZone>(std::string(id), id == "UTC" ? 0 : 9000);
            }
            throw ZoneIdError("no zone " + std::string(id));
        }
        // Mutable because zone is const. Ids are recorded before they are judged, so refused ones
        // appear as well.
        mutable std::vector<std::string> asked;
    };

    const ZoneVariable tz("Asia/Shanghai");
    const auto zones = std::make_shared<FakeZones>();
    const ZoneRun fake(std::make_shared<ZonePlatform>(zones));
    EXPECT_EQ(fake.zone(), "UTC");
    // The exact list shows one request for the machine's zone and then one for the fallback, with
    // no repeats.
    EXPECT_EQ(zones->asked, (std::vector<std::string>{"Asia/Shanghai", "UTC"}));
    fake.set("Mars/Olympus");
    EXPECT_EQ(fake.zone(), "Mars/Olympus");
    EXPECT_EQ(fake.format(0), "1970-01-01T02:30:00+02:30");
    EXPECT_EQ(fake.refusal("Europe/Paris"), "no zone Europe/Paris");
    EXPECT_EQ(fake.zone(), "Mars/Olympus");

    const ZoneRun without(execution::PlatformServices::placeholder());
    EXPECT_EQ(without.zone(), "UTC");
    EXPECT_EQ(without.format(-1), "1969-12-31T23:59:59Z");
    // Even a plain offset is refused without zones, although the host's database accepts one.
    EXPECT_EQ(without.refusal("+08:00"), "Unknown time-zone ID: +08:00");
    without.set("UTC");
    EXPECT_EQ(without.zone(), "UTC");
}

}  // namespace
}  // namespace vesk::truffle::testing
