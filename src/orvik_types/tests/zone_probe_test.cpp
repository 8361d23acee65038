#include "orvik_types/zone_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvik::types;

TEST(ZoneDisplayName, OffsetTextsAgreeWithDatetimeTimezone) {
    // The names CPython 3.11 gives datetime.timezone(timedelta(seconds=offset)).tzname(None).
    struct Case {
        int32_t offset;
        const char* name;
    };
    const std::vector<Case> cases = {
        {0, "UTC"},          {19800, "UTC+05:30"},     {-19800, "UTC-05:30"},
        {19815, "UTC+05:30:15"}, {-15, "UTC-00:00:15"}, {3600, "UTC+01:00"},
        {-36000, "UTC-10:00"},   {86399, "UTC+23:59:59"}, {-86399, "UTC-23:59:59"},
        {60, "UTC+00:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(zone_display_name(c.offset, std::nullopt), c.name) << c.offset;
    EXPECT_EQ(zone_display_name(19800, std::string("IST")), "IST");
    EXPECT_EQ(zone_display_name(0, std::string("GMT")), "GMT");
}

TEST(ClockPolicyOf, DateTimePolicies) {
    EXPECT_EQ(clock_policy_of(policy::System{}).kind, ClockPolicy::Kind::Real);
    EXPECT_EQ(clock_policy_of(policy::CallHost{}).kind, ClockPolicy::Kind::Unavailable);
    const ClockPolicy fixed = clock_policy_of(policy::FixedDateTime{1709251200, 250000});
    EXPECT_EQ(fixed.kind, ClockPolicy::Kind::Fixed);
    EXPECT_EQ(fixed.unix_seconds, 1709251200);
    EXPECT_EQ(fixed.microsecond, 250000u);
}

TEST(TimeZoneProbe, YearOfTheClockReading) {
    const SandboxTimeZone berlin = *zone_from_name("Europe/Berlin");
    const ClockPolicy winter_2026{ClockPolicy::Kind::Fixed, 1768478400, 0};  // 2026-01-15 12:00 UTC
    const ClockPolicy summer_1975{ClockPolicy::Kind::Fixed, 170856000, 0};   // 1975-06-01 12:00 UTC

    auto now = time_zone_probe(berlin, winter_2026);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->standard, (ZoneReading{"CET", 3600, false}));
    EXPECT_EQ(now->daylight, (ZoneReading{"CEST", 7200, true}));
    EXPECT_TRUE(now->has_daylight);

    // Berlin kept no daylight time in 1975.
    auto then = time_zone_probe(berlin, summer_1975);
    ASSERT_TRUE(then.has_value());
    EXPECT_EQ(then->standard.offset_seconds, 3600);
    EXPECT_EQ(then->daylight.offset_seconds, 3600);
    EXPECT_FALSE(then->has_daylight);
}

TEST(TimeZoneProbe, NoReadingNoProbe) {
    // Whatever the zone: a fixed zone is probed only once the clock has a reading.
    const std::vector<SandboxTimeZone> zones = {*zone_from_name("Europe/Berlin"),
                                                ExplicitZone{19800, std::string("IST")}, ExplicitZone{0, {}}};
    const std::vector<ClockPolicy> clocks = {
        {ClockPolicy::Kind::Unavailable},
        {ClockPolicy::Kind::Fixed, 253402300800, 0},  // 10000-01-01
        {ClockPolicy::Kind::Fixed, -62135596801, 0},  // the last second of year 0
        {ClockPolicy::Kind::Fixed, 0, 1'000'000},
    };
    for (const SandboxTimeZone& zone : zones)
        for (const ClockPolicy& clock : clocks) EXPECT_FALSE(time_zone_probe(zone, clock).has_value());
}

TEST(TimeZoneProbe, FixedZoneWhateverTheYear) {
    const SandboxTimeZone fixed = ExplicitZone{-19815, std::nullopt};
    for (int64_t seconds : {int64_t{-62135596800}, int64_t{0}, int64_t{253402300799}}) {
        auto probe = time_zone_probe(fixed, {ClockPolicy::Kind::Fixed, seconds, 0});
        ASSERT_TRUE(probe.has_value()) << seconds;
        EXPECT_EQ(probe->standard, (ZoneReading{std::nullopt, -19815, false}));
        EXPECT_EQ(probe->daylight, probe->standard);
        EXPECT_FALSE(probe->has_daylight);
    }
}

}  // namespace
