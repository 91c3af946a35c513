#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "intrinsic_fixture.hpp"
#include "truffle/nodes/tree_kit.hpp"

namespace vesk::truffle::testing {
namespace {

// TZ for the duration of one test, restored afterwards.
class ZoneVariable {
public:
    explicit ZoneVariable(const char* value) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", value, 1);
    }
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
    std::optional<std::string> previous_;
};

// The zone operations of one run.
class ZoneRun {
public:
    [[nodiscard]] std::string zone() const { return utf8(call(IntrinsicId::SYSTEM_TIME_ZONE, {})); }
    [[nodiscard]] std::string format(std::int64_t epochSecond) const {
        return utf8(call(IntrinsicId::SYSTEM_FORMAT_TIME, {longValue(epochSecond)}));
    }
    void set(const char* id) const { static_cast<void>(call(IntrinsicId::SYSTEM_SET_TIME_ZONE, {text(id)})); }

    // The message of the failure a refused id raised (without a program's
    // value factory the failure is not a guest exception, but keeps its message).
    [[nodiscard]] std::string refusal(const char* id) const {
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
        const ZoneRun run;
        EXPECT_EQ(run.zone(), c.zone);
        EXPECT_EQ(run.format(c.epochSecond), c.text);
    }
}

TEST(SystemIntrinsicsTest, ASetZoneWinsOverTheMachinesAndRefusalsKeepIt) {
    const ZoneVariable tz("Asia/Shanghai");
    const ZoneRun run;
    run.set("+8");
    EXPECT_EQ(run.zone(), "+08:00");
    run.set("+00:00");
    EXPECT_EQ(run.zone(), "Z");
    run.set("America/New_York");
    EXPECT_EQ(run.format(1'700'000'000), "2023-11-14T17:13:20-05:00");
    EXPECT_EQ(run.refusal("Mars/Olympus"), "Unknown time-zone ID: Mars/Olympus");
    EXPECT_EQ(run.refusal("+19:00"), "Zone offset hours not in valid range: value 19 is not in the range -18 to 18");
    EXPECT_EQ(run.zone(), "America/New_York");
    run.set("UTC+8");
    EXPECT_EQ(run.zone(), "UTC+08:00");
    EXPECT_EQ(run.format(0), "1970-01-01T08:00:00+08:00");
}

}  // namespace
}  // namespace vesk::truffle::testing
